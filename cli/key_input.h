// Where the tool gets its key: a key file, the environment, or the terminal
// without echo. Never the command line, and the key is never printed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/console_key_form.h"

namespace quarnel::cli {

// Reads the key: the first line of `key_file` if given, else QUARNEL_KEY if
// set, else the terminal, asking twice when `confirm`. One line ending (LF,
// CR LF or CR) is removed from each. A key file is read no further than
// kKeyFileLimit bytes: a first line that has no line end within them is
// refused (a file that ends sooner needs none). Nothing on failure, with a
// one-line reason in `error`. The environment variable is wiped once read.
// A key typed at a Windows console is the text of what the console gave,
// whose bytes in the console's code page go to `console_bytes` when given.
inline constexpr std::size_t kKeyFileLimit = 4096;
std::optional<std::string> read_key(const std::optional<std::string>& key_file, bool confirm,
                                    std::string& error, std::string* console_bytes = nullptr);

// Overwrites a key text before it is released.
void wipe(std::string& secret);

// Keeps the key out of core dumps from now on: the process is made
// undumpable (Linux) and its core size limit is set to 0.
void keep_out_of_core_dumps();

// The key of a command (read_key, asking twice when `confirm`), refused
// when it keys the cipher as the empty key does (only NUL bytes in its
// first kMaxKeyLength); a key longer than the cipher takes is cut, with a
// warning. Nothing when refused, which has been reported. From here on the
// process holds a key, so it can no longer be dumped. A decryption's key
// typed at a Windows console keeps its console form in `console`.
std::optional<std::string> take_key(const Options& o, bool confirm, ConsoleKeyForm* console = nullptr);

}  // namespace quarnel::cli
