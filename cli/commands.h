// The commands of the tool. Each returns the exit status: for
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
int run_verify(const Options& o);
int run_info(const Options& o);

// The container name proposed for a plain file: ".qrn" appended to the
// whole name, so that "report.txt" and "report.pdf" never share one.
std::string default_container_name(const std::string& plain);

// The last component of a path: what a container records for a file, so
// that the folders leading to it are not shown to anyone without the key.
std::string last_component(const std::string& path);

}  // namespace quarnel::cli
