#include "cli/commands.h"

#include <quarnel/result.h>

#include <cstdio>
#include <optional>

#include "cli/file_commands.h"
#include "cli/info.h"
#include "cli/stream_commands.h"

namespace quarnel::cli {
namespace {

// The descriptor -o names; -1 for a named output file, or none.
int output_descriptor(const Options& o) {
  return o.output ? descriptor_named(*o.output, 1).value_or(-1) : -1;
}

}  // namespace

std::string default_container_name(const std::string& plain) {
  return plain + ".qrn";
}

std::string last_component(const std::string& path) {
#ifdef _WIN32
  const auto cut = path.find_last_of("/\\:");
#else
  const auto cut = path.find_last_of('/');
#endif
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A file named as FILE and an output that is a file are the file commands';
// standard input or an output descriptor make a stream.
int run_encrypt(const Options& o) {
  if (const auto refused = refuse_closed_streams(o)) return *refused;
  const int out_fd = output_descriptor(o);
  if (o.files[0] != "-" && out_fd < 0) return run_files(o, Work::Encrypt);
  return encrypt_stream(o, out_fd);
}

int run_decrypt(const Options& o) {
  if (const auto refused = refuse_closed_streams(o)) return *refused;
  const int out_fd = output_descriptor(o);
  if (o.files[0] != "-" && out_fd < 0) return run_files(o, Work::Decrypt);
  return decrypt_stream(o, out_fd);
}

int run_verify(const Options& o) {
  // A stream has nothing to spool and nothing to write: it goes the same way.
  return run_files(o, Work::Verify);
}

int run_info(const Options& o) {
  int status = Ok;
  bool shown = false;
  for (const std::string& file : o.files) {
    const int r = show_info(file, shown);
    std::fflush(stdout);  // each file's lines before the next one's error
    shown = shown || r == Ok;
    if (status == Ok) status = r;
  }
  return status;
}

}  // namespace quarnel::cli
