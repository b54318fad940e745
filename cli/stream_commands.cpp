#include "cli/stream_commands.h"

#include <quarnel/file_streams.h>
#include <quarnel/limits.h>
#include <quarnel/quarnel.h>
#include <quarnel/result.h>
#include <quarnel/system.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/component_setup.h"
#include "cli/interruption.h"
#include "cli/json_progress.h"
#include "cli/key_form_note.h"
#include "cli/key_input.h"
#include "cli/messages.h"
#include "cli/outcomes.h"
#include "cli/salvage.h"
#include "cli/standard_streams.h"
#include "cli/support/files.h"
#include "cli/terminal.h"

namespace quarnel::cli {
namespace {

// Counts what goes through to a sink: what a decryption to a stream has
// already written when it fails.
class CountingSink : public ByteSink {
 public:
  // The sink is borrowed and must outlive this object.
  explicit CountingSink(ByteSink& out) : out_(out) {}
  bool Write(const void* area, std::size_t count) override {
    // Only a write that succeeded is counted.
    if (!out_.Write(area, count)) return false;
    written_ += count;
    return true;
  }
  // Passed on as one gathered write; spans of 8, 100 and 4 bytes add 112 to the count.
  bool WriteGathered(const ByteSpan* spans, std::size_t count) override {
    if (!out_.WriteGathered(spans, count)) return false;
    for (std::size_t i = 0; i < count; ++i) written_ += spans[i].count;
    return true;
  }
  std::uint64_t written() const { return written_; }

 private:
  ByteSink& out_;
  std::uint64_t written_ = 0;
};

// Counts what a source gives: how far standard input got against the size
// --size said it holds.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(ByteSource& in) : in_(in) {}
  std::int32_t Read(void* area, std::int32_t count) override {
    const std::int32_t got = in_.Read(area, count);
    if (got > 0 && got <= count) given_ += got;
    return got;
  }
  std::int64_t Size() const override { return in_.Size(); }
  std::intptr_t Handle() const override { return in_.Handle(); }
  std::int64_t given() const { return given_; }

 private:
  ByteSource& in_;
  std::int64_t given_ = 0;
};

std::string label(const std::string& name, int dash) {
  if (name != "-") return name;
  return dash == 0 ? "standard input" : "standard output";
}

int refuse_terminal() {
  print_error("a container is not written to a terminal; redirect standard output or name a file with -o");
  return kUsageError;
}

// A keyed component for the one stream of a command; nothing when there
// is no key, which has been reported.
std::unique_ptr<TQuarnel> keyed_component(const Options& o, bool encrypting,
                                          ConsoleKeyForm* console = nullptr) {
  auto key = take_key(o, encrypting, console);
  if (!key) return nullptr;
  auto q = std::make_unique<TQuarnel>();
  set_up(*q, o, *key, o.threads.value_or(0));  // 0: every processor the tool may use
  wipe(*key);
  return q;
}

// FILE, opened for reading: standard input for "-". kInvalidHandle when it
// cannot be opened, which has been reported.
FileHandle open_stream_input(const std::string& file, const std::string& in_label,
                             const std::string& out_label) {
  if (file == "-") return support::descriptor_handle(0);
  std::int32_t open_error = 0;
  const FileHandle in = support::open_input_file(file, &open_error);
  if (in == kInvalidHandle) print_error(result_message(CannotOpenInput, in_label, out_label, open_error));
  return in;
}

// A descriptor written to that is the input itself; reported.
bool output_is_input(const std::string& file, int out_fd, const std::string& out_label) {
  if (out_fd < 0 || file == "-" || !support::same_file(support::descriptor_handle(out_fd), file))
    return false;
  print_error(cli::quoted(file) + ": " + out_label + " is the input itself");
  return true;
}

}  // namespace

std::optional<int> descriptor_named(const std::string& name, int dash) {
  if (name == "-") return dash;
#ifndef _WIN32
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) continue;
    int fd = -1;
    const char* end = name.data() + name.size();
    const auto [p, ec] = std::from_chars(name.data() + prefix.size(), end, fd);
    // The whole rest must be a number: "/dev/fd/3" gives 3, while "/dev/fd/3x", "/dev/fd/-1" and a
    // number too large for an int remain ordinary file names.
    if (ec == std::errc() && p == end && fd >= 0) return fd;
  }
#endif
  return std::nullopt;
}

std::optional<int> refuse_closed_streams(const Options& o) {
  static constexpr const char* kStreams[] = {"standard input", "standard output", "standard error"};
  for (const std::string& file : o.files) {
    const std::optional<int> fd = descriptor_named(file, 0);
    // standard_stream_closed is false for numbers outside 0 to 2, which keeps the index into
    // kStreams in range.
    if (fd && standard_stream_closed(*fd)) {
      print_error(cli::quoted(file) + ": " + kStreams[*fd] + " is closed; there is no input to read");
      return CannotOpenInput;
    }
  }
  if (o.output) {
    const std::optional<int> fd = descriptor_named(*o.output, 1);
    if (fd && standard_stream_closed(*fd)) {
      print_error(cli::quoted(*o.output) + ": " + kStreams[*fd] + " is closed; there is nowhere to write");
      return CannotCreateOutput;
    }
  }
  return std::nullopt;
}

namespace {

// How much a stream was to hold (-1 when unknown) and how much it gave.
struct StreamBytes {
  std::int64_t size;
  std::int64_t given;
};

// The line of a stream's encryption that failed with `r` on `q`: the
// spool that failed, a stream that did not hold what --size said, or the
// result's own words.
void report_stream_encryption(const Options& o, std::int32_t r, const TQuarnel& q,
                              const std::string& in_label, const std::string& out_label, StreamBytes bytes,
                              bool to_fd) {
  const std::int32_t system_error = q.SystemError();
  if (q.SpoolFailed()) {
    print_error(spool_failure_message(in_label, spool_folder(), system_error));
  } else if (r == CannotOpenInput && system_error == 0 && o.stream_size) {
    // The stream did not hold what --size said: the container written so
    // far is unusable, and a named output was not made.
    const std::string said = std::to_string(bytes.size) + " bytes --size gave";
    const std::string got = bytes.given < bytes.size
                                ? "ended after " + std::to_string(bytes.given) + " of the " + said
                                : "holds more than the " + said;
    print_error(quoted(in_label) + ": " + got +
                (to_fd ? "; what was written to " + out_label + " is unusable" : "; nothing was kept"));
  } else {
    print_error(result_message(r, in_label, out_label, system_error));
  }
}

}  // namespace

int encrypt_stream(const Options& o, int out_fd, StreamEnd* end) {
  const std::string& file = o.files[0];
  const bool from_stdin = file == "-";
  const bool to_fd = out_fd >= 0;
  const std::string& out = *o.output;
  if (to_fd && is_terminal(out_fd)) return refuse_terminal();
  if (!to_fd && !o.force && support::output_name_taken(out, true)) return refuse_existing(out);
  const std::string in_label = label(file, 0), out_label = to_fd ? label(out, 1) : out;
  // A size the format cannot record is refused before the key is asked
  // for and before any byte is read.
  if (o.stream_size && *o.stream_size > kMaxPlainSize) {
    print_error(result_message(InputTooLarge, in_label, out_label));
    return InputTooLarge;
  }
  const auto q = keyed_component(o, true);
  if (!q) return kUsageError;
  warn_of_weak_key(*q);
  StopFilesOnInterrupt stop({q.get()});
  const FileHandle in = open_stream_input(file, in_label, out_label);
  if (in == kInvalidHandle) return CannotOpenInput;
  // A FIFO or a device named as FILE has no size before its end: spooled,
  // unless --size gave it.
  const std::int64_t size = o.stream_size                                 ? *o.stream_size
                            : from_stdin || !support::positioned_file(in) ? -1
                                                                          : support::file_size(in);
  FileSource file_source(in, size);
  CountingSource source(file_source);
  const std::string name = o.name.value_or(from_stdin ? "" : last_component(file));
  const std::int32_t attrs = from_stdin ? AttrNormal : support::file_attributes(file);
  if (output_is_input(file, out_fd, out_label)) {
    support::close_file(in);
    return CannotCreateOutput;
  }
  std::int32_t r;
  JsonProgress progress({in_label}, {size < 0 ? 0u : static_cast<std::uintmax_t>(size)},
                        o.progress == ProgressMode::Json, size >= 0);
  q->ByteProgress(progress.part(0));
  if (to_fd) {
    FileSink sink(support::descriptor_handle(out_fd));
    r = q->EncryptStream(source, sink, name, size, attrs, current_date_time());
  } else {
    r = q->EncryptStreamToFile(source, name, size, attrs, current_date_time(), out);
  }
  q->ByteProgress(nullptr);
  progress.file_ended(0);
  if (end) *end = {q->PlainFileSize(), to_fd ? "" : q->OutputFileName()};
  if (!from_stdin) support::close_file(in);
  if (r != Ok) report_stream_encryption(o, r, *q, in_label, out_label, {size, source.given()}, to_fd);
  return r;
}

int decrypt_stream(const Options& o, int out_fd, StreamEnd* end) {
  const std::string& file = o.files[0];
  const bool from_stdin = file == "-";
  const bool to_fd = out_fd >= 0;
  const std::string& out = *o.output;
  if (!to_fd && !o.force && support::output_name_taken(out, true)) return refuse_existing(out);
  ConsoleKeyForm console;
  const auto q = keyed_component(o, false, &console);
  if (!q) return kUsageError;
  const std::string in_label = label(file, 0), out_label = to_fd ? label(out, 1) : out;
  StopFilesOnInterrupt stop({q.get()});
  const FileHandle in = open_stream_input(file, in_label, out_label);
  if (in == kInvalidHandle) return CannotOpenInput;
  const std::int64_t size = from_stdin ? -1 : support::file_size(in);
  FileSource source(in, size);
  if (output_is_input(file, out_fd, out_label)) {
    support::close_file(in);
    return CannotCreateOutput;
  }
  // A container read once (standard input, a FIFO) has no key check to look at first.
  const bool by_console = !from_stdin && support::positioned_file(in) && console.key_for(*q, file);
  std::int32_t r;
  JsonProgress progress({in_label}, {size < 0 ? 0u : static_cast<std::uintmax_t>(size)},
                        o.progress == ProgressMode::Json, size >= 0);
  q->ByteProgress(progress.part(0));
  std::uint64_t written = 0;  // to a descriptor
  if (to_fd) {
    // Written as the records come; damage shows only at the end.
    FileSink file_sink(support::descriptor_handle(out_fd));
    CountingSink sink(file_sink);
    r = q->DecryptStream(source, sink);
    written = sink.written();
  } else {
    r = q->DecryptStreamToFile(source, out);
  }
  q->ByteProgress(nullptr);
  progress.file_ended(0);
  const OpeningForm key_form = opening_form(q->MatchedKeyForm(), by_console);
  if (end) *end = {q->PlainFileSize(), to_fd ? "" : q->OutputFileName(), key_form_word(key_form)};
  if (!from_stdin) support::close_file(in);
  note_key_form(in_label, key_form);
  if ((r == PlainChecksumMismatch || r == CipherChecksumMismatch) && to_fd) {
    print_error(result_message(r, in_label, out_label) + "; the output written to " + out_label +
                " is damaged");
  } else if (o.salvage && !to_fd && is_damage(r)) {
    print_error(salvage_line(r, *q, file, q->OutputFileName()));
  } else if (r != Ok && written > 0) {
    // What went out cannot be taken back: say how much of it there is.
    print_error(failure_message(r, in_label, out_label, q->EncryptedFileSize(), q->SystemError()) + "; " +
                std::to_string(written) + " bytes were already written to " + out_label);
  } else {
    report_decryption(r, *q, in_label, out_label, true, q->OutputFileName(), q->SystemError());
  }
  return r;
}

}  // namespace quarnel::cli
