#include "cli/commands.h"

#include <quarnel/result.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/file_commands.h"
#include "cli/info.h"
#include "cli/interruption.h"
#include "cli/json_output.h"
#include "cli/json_results.h"
#include "cli/messages.h"
#include "cli/salvage.h"
#include "cli/stream_commands.h"

namespace quarnel::cli {
namespace {

// The descriptor -o names; -1 for a named output file, or none.
int output_descriptor(const Options& o) {
  return o.output ? descriptor_named(*o.output, 1).value_or(-1) : -1;
}

// Standard input is no file to remove, and an output descriptor no file
// that could be read back: --remove-input keeps the input, with a note.
void keep_stream_input(const Options& o, int status) {
  if (!o.remove_input || status != Ok) return;
  print_note(o.files[0] == "-" ? std::string("kept standard input: it is no file to remove")
                               : "kept " + quoted(o.files[0]) + ": its output " + quoted(*o.output) +
                                     " is no file that could be read back");
}

// A stream's operation, and under --json its line and the summary. A
// usage error gives no line. One stopped by an interrupt ends the tool by
// it once its lines are out.
int run_stream(const Options& o, Work work, int out_fd) {
  StreamEnd end;
  const auto run = [&] {
    return work == Work::Encrypt ? encrypt_stream(o, out_fd, &end) : decrypt_stream(o, out_fd, &end);
  };
  if (!o.json) {
    const int status = run();
    keep_stream_input(o, status);
    if (const int sig = StopFilesOnInterrupt::signal(); sig >= 0) end_as_signalled(sig);
    return status;
  }
  FileResult r;
  const auto start = std::chrono::steady_clock::now();
  {
    const ErrorCapture capture(r.error);
    r.status = run();
  }
  if (r.status == kUsageError) return r.status;
  keep_stream_input(o, r.status);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.file = o.files[0] == "-" ? "standard input" : o.files[0];
  const bool damaged = work == Work::Decrypt && is_damage(r.status);
  // A descriptor holds whatever was written to it; a named output only
  // what the operation left there.
  if (out_fd >= 0 && (r.status == Ok || damaged)) r.output = *o.output;
  if (out_fd < 0 && !end.kept.empty()) r.output = end.kept;
  r.salvaged = damaged && o.salvage && r.output;
  r.key_form = end.key_form;
  if (r.status == Ok || damaged) r.plain_size = end.plain_size;
  write_json_line(file_result(work, r));
  RunCounts c;
  if (r.status == Stopped) {
    c.stopped = 1;
  } else if (r.status == Ok) {
    c.done = 1;
  } else if (damaged) {
    c.damaged = 1;
    c.kept = out_fd < 0 && r.output ? 1 : 0;
  } else if (r.status == WrongKey) {
    c.wrong_key = 1;
  } else {
    c.failed = 1;
  }
  write_json_line(summary_result(work, c, r.status));
  if (const int sig = StopFilesOnInterrupt::signal(); sig >= 0) end_as_signalled(sig);
  return json_exit_status(r.status);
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
  return run_stream(o, Work::Encrypt, out_fd);
}

int run_decrypt(const Options& o) {
  if (const auto refused = refuse_closed_streams(o)) return *refused;
  const int out_fd = output_descriptor(o);
  if (o.files[0] != "-" && out_fd < 0) return run_files(o, Work::Decrypt);
  return run_stream(o, Work::Decrypt, out_fd);
}

int run_verify(const Options& o) {
  // A stream has nothing to spool and nothing to write: it goes the same way.
  return run_files(o, Work::Verify);
}

int run_info(const Options& o) {
  int status = Ok;
  bool shown = false;
  for (const std::string& file : o.files) {
    const int r = o.json ? write_info_json(file) : show_info(file, shown);
    std::fflush(stdout);  // each file's lines before the next one's error
    shown = shown || r == Ok;
    if (status == Ok) status = r;
  }
  return o.json ? json_exit_status(status) : status;
}

}  // namespace quarnel::cli
