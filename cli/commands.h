// The three commands of the tool. Each returns the exit status: for
// several files, that of the first one that failed.
#pragma once

#include <string>

#include "cli/command_line.h"

namespace quarnel::cli {

inline constexpr int kUsageError = 64;
// An output that exists, without --force (EX_CANTCREAT).
inline constexpr int kCannotCreate = 73;

int run_encrypt(const Options& o);
int run_decrypt(const Options& o);
int run_info(const Options& o);

// The container name proposed for a plain file: its extension replaced by
// "qrn", or ".qrn" added when the last component has none. A leading full
// stop (".profile") is part of the name, not an extension.
std::string default_container_name(const std::string& plain);

}  // namespace quarnel::cli
