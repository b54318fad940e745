// Text between UTF-8 and the Windows-1252 code page, the two forms that
// 8-bit texts in containers and keys come in. Windows-1252 here is the
// fixed table, never the system's code page and never a best fit: a
// character without a byte of its own has no Windows-1252 form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::container {

// The code points of well-formed UTF-8 (no overlong forms, no surrogates),
// or nothing.
std::optional<std::vector<char32_t>> decode_utf8(const std::string& bytes);

// Whether `bytes` is well-formed UTF-8.
bool is_utf8(const std::string& bytes);

// `c` appended to `out` in UTF-8.
void append_utf8(std::string& out, char32_t c);

// The Windows-1252 byte of the character `c`, or nothing. The five bytes
// the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) are no
// character's byte.
std::optional<std::uint8_t> byte_1252(char32_t c);

// Windows-1252 bytes in UTF-8. The unassigned bytes read as the control
// characters of the same number, as Windows itself reads them.
std::string utf8_of_1252(const std::string& bytes);

}  // namespace quarnel::container
