// Encryption and decryption of a stream: standard input, or a file
// written to a descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/command_line.h"

namespace quarnel::cli {

// The descriptor an argument stands for: "-" is `dash` (standard input or
// output); on POSIX /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N name descriptors too, which are written as they are and
// never replaced.
std::optional<int> descriptor_named(const std::string& name, int dash);

// A standard descriptor that the caller closed stands for nothing: it is
// neither read as an empty input nor written into the null device that
// holds its number. The status is that of an input that cannot be opened
// or an output that cannot be created; nothing when none is closed.
std::optional<int> refuse_closed_streams(const Options& o);

// Encrypts FILE, or standard input when it is "-", to -o: a file, or the
// descriptor `out_fd` (-1 for a named file). Standard input is spooled,
// since its size is not known. `end`, when given, gets what the operation
// came to. An interrupt meanwhile stops the operation (see
// StopFilesOnInterrupt): it ends with Stopped, its line says so, and the
// caller then ends the tool by that interrupt
// (StopFilesOnInterrupt::signal, end_as_signalled).
struct StreamEnd {
  std::int64_t plain_size = 0;     // the plain bytes the operation saw
  std::string kept;                // the named output, where it was left; "" for none
  const char* key_form = nullptr;  // a decryption's key_form_word; nullptr for none
};
int encrypt_stream(const Options& o, int out_fd, StreamEnd* end = nullptr);

// Decrypts FILE, or standard input when it is "-", to -o: a file, or the
// descriptor `out_fd` (-1 for a named file).
int decrypt_stream(const Options& o, int out_fd, StreamEnd* end = nullptr);

}  // namespace quarnel::cli
