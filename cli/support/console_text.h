// Text in a Windows code page, for a key typed at the console: the console
// hands its input over as bytes of its input code page (ü is 0x81 in code
// pages 437 and 850), which earlier Windows versions of the tool took as
// the key's bytes. Where the system has no code pages (POSIX) there is
// nothing to convert.
#pragma once

#include <optional>
#include <string>

namespace quarnel::cli::support {

// The console's input code page (GetConsoleCP), 0 when the process has no
// console or the system has no code pages.
[[nodiscard]] unsigned console_input_code_page();

// The bytes of the UTF-8 text `text` in the code page `code_page`, with no
// best fit: nothing when a character has no byte of its own there, when
// `text` is not UTF-8, or where the system has no code pages.
[[nodiscard]] std::optional<std::string> code_page_bytes(const std::string& text, unsigned code_page);

// The UTF-8 text of `bytes` in the code page `code_page`: nothing when
// they are not valid there, or where the system has no code pages.
[[nodiscard]] std::optional<std::string> code_page_text(const std::string& bytes, unsigned code_page);

}  // namespace quarnel::cli::support
