// Where the tool gets its key: a key file, the environment, or the terminal
// without echo. Never the command line, and the key is never printed.
#pragma once

#include <optional>
#include <string>

namespace quarnel::cli {

// Reads the key: the first line of `key_file` if given (its line ending
// removed), else QUARNEL_KEY if set, else the terminal, asking twice when
// `confirm`. Nothing on failure, with a one-line reason in `error`.
std::optional<std::string> read_key(const std::optional<std::string>& key_file, bool confirm,
                                    std::string& error);

// Overwrites a key text before it is released.
void wipe(std::string& secret);

}  // namespace quarnel::cli
