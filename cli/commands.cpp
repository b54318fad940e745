#include "cli/commands.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <charconv>

#include "cipher/key_schedule.h"
#include "cli/interruption.h"
#include "cli/key_input.h"
#include "cli/messages.h"
#include "cli/terminal_progress.h"
#include "container/file_stream.h"
#include "container/layout.h"
#include "container/reader.h"
#include "container/restored_name.h"
#include "platform/clock.h"
#include "platform/file_services.h"

namespace quarnel::cli {
namespace {

// Below this the operation is over before a bar could be read.
constexpr std::uintmax_t kProgressThreshold = 1u << 20;

// Where a container's key check ends: the signature and 8 bytes.
constexpr std::int64_t kKeyCheckEnd = 16;

// A bar only for a person watching, and only when it has time to move.
bool wants_progress(const std::string& file) {
  if (!isatty(fileno(stderr))) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return !ec && size >= kProgressThreshold;
}

// The key, refused when it keys the cipher as the empty key does (only NUL
// bytes in its first 56); a key longer than the cipher takes is cut. From
// here on the process holds a key, so it can no longer be dumped.
std::optional<std::string> take_key(const Options& o, bool confirm) {
  keep_out_of_core_dumps();
  std::string error;
  auto key = read_key(o.key_file, confirm, error);
  if (!key) {
    print_error(error);
    return std::nullopt;
  }
  const std::size_t used = std::min(key->size(), kMaxKeyLength);
  if (std::all_of(key->begin(), key->begin() + static_cast<std::ptrdiff_t>(used),
                  [](char c) { return c == 0; })) {
    print_error(key->empty() ? "empty key: a key needs at least one character"
                             : "the key is only NUL bytes, which is the same cipher key as the empty key");
    wipe(*key);
    return std::nullopt;
  }
  if (key->size() > kMaxKeyLength)
    print_warning("the key is longer than 56 characters; only the first 56 are used");
  return key;
}

// The words for a failed operation. A key check that is not all there is no
// wrong key: the file is cut short inside it.
std::string failure_message(std::int32_t r, const std::string& in, const std::string& out,
                            std::int64_t container_size) {
  if (r == WrongKey && container_size >= 0 && container_size < kKeyCheckEnd)
    return quoted(in) + ": cut short inside its key check";
  return result_message(r, in, out);
}

int refuse_existing(const std::string& out) {
  print_error(quoted(out) + " exists; use --force to replace it");
  return kUsageError;
}

// Runs one file operation with a bar on stderr when that is worth it.
template <class Operation>
std::int32_t with_progress(TQuarnel& q, const std::string& file, Operation op) {
  CleanUpOnInterrupt clean_up;
  TerminalProgress bar;
  const bool show = wants_progress(file);
  if (show) q.ProgressBar(&bar);
  const std::int32_t r = op();
  q.ProgressBar(nullptr);
  if (show) bar.Finish();
  return r;
}

std::string iso_local_time(TDateTime d) {
  const auto t = platform::decode_date_time(d);
  if (!t) return "not a valid date (" + std::to_string(d) + ")";
  char s[40];
  std::snprintf(s, sizeof s, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t->year, t->month, t->day, t->hour,
                t->minute, t->second, t->millisecond);
  return s;
}

std::string attribute_words(std::int32_t a) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08" PRIx32, static_cast<std::uint32_t>(a));
  std::string words;
  // Windows-made containers also carry hidden, system and archive.
  if (a & platform::kAttrReadOnly) words += ", read-only";
  if (a & 0x02) words += ", hidden";
  if (a & 0x04) words += ", system";
  if (a & platform::kAttrDirectory) words += ", directory";
  if (a & 0x20) words += ", archive";
  if (a & platform::kAttrNormal) words += ", normal";
  return std::string(hex) + (words.empty() ? "" : " (" + words.substr(2) + ")");
}

// The descriptor an argument stands for: "-" is standard input or output;
// on POSIX /dev/stdin, /dev/stdout, /dev/fd/N and /proc/self/fd/N name
// descriptors too, which are written as they are and never replaced.
std::optional<int> descriptor_named(const std::string& name, int dash) {
  if (name == "-") return dash;
#ifndef _WIN32
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) continue;
    int fd = -1;
    const char* end = name.data() + name.size();
    const auto [p, ec] = std::from_chars(name.data() + prefix.size(), end, fd);
    if (ec == std::errc() && p == end && fd >= 0) return fd;
  }
#endif
  return std::nullopt;
}

// The platform's handle of a descriptor, in binary mode on Windows.
platform::FileHandle handle_of(int fd) {
#ifdef _WIN32
  _setmode(fd, _O_BINARY);
  return static_cast<platform::FileHandle>(_get_osfhandle(fd));
#else
  return fd;
#endif
}

std::string label(const std::string& name, int dash) {
  if (name != "-") return name;
  return dash == 0 ? "standard input" : "standard output";
}

int refuse_terminal() {
  print_error("a container is not written to a terminal; redirect standard output or name a file with -o");
  return kUsageError;
}

}  // namespace

std::string default_container_name(const std::string& plain) {
  const std::string folder = platform::folder_of(plain);
  const std::string last = plain.substr(folder.size());
  const auto dot = last.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return plain + ".qrn";
  return folder + last.substr(0, dot + 1) + "qrn";
}

int run_encrypt(const Options& o) {
  const bool from_stdin = o.file == "-";
  // -1 for a named output.
  const int out_fd = o.output ? descriptor_named(*o.output, 1).value_or(-1) : -1;
  const bool to_fd = out_fd >= 0;
  // A name the tool derived follows no link and writes into no device.
  const bool derived = !o.output;
  const std::string out = derived ? default_container_name(o.file) : *o.output;
  if (to_fd && isatty(out_fd)) return refuse_terminal();
  if (!to_fd && derived && out == o.file) {
    print_error("the proposed output name is the input itself; name another with -o");
    return kUsageError;
  }
  if (!to_fd && !o.force && platform::output_name_taken(out, !derived)) return refuse_existing(out);
  auto key = take_key(o, true);
  if (!key) return kUsageError;

  TQuarnel q;
  q.ThreadCount(o.threads.value_or(0));  // 0: every processor the tool may use
  q.Key(*key);
  wipe(*key);
  q.CBCMode(!o.plain_mode);
  q.ReplaceExisting(o.force);
  q.FollowOutputLinks(!derived);
  if (o.buffer_size) q.BufferSize(*o.buffer_size);
  if (q.WeakKey()) print_warning("weak key: its cipher boxes repeat an entry; another key is safer");
  const std::string in_label = label(o.file, 0), out_label = to_fd ? label(out, 1) : out;
  std::int32_t r;
  if (!from_stdin && !to_fd) {
    r = with_progress(q, o.file, [&] { return q.EncryptFile(o.file, out); });
  } else {
    // A stream: standard input (spooled, since its size is not known), or
    // a file written to a descriptor.
    platform::FileHandle in = from_stdin ? handle_of(0) : platform::open_for_reading(o.file);
    if (in == platform::kInvalidHandle) {
      print_error(result_message(CannotOpenInput, in_label, out_label));
      return CannotOpenInput;
    }
    const std::int64_t size = from_stdin ? -1 : platform::size(in);
    container::FileSource source(in, size);
    const std::string name = from_stdin ? o.name.value_or("") : o.file;
    const std::int32_t attrs = from_stdin ? platform::kAttrNormal : platform::attributes(o.file);
    if (to_fd && !from_stdin && platform::same_file(handle_of(out_fd), o.file)) {
      r = CannotCreateOutput;  // the output is the input itself
    } else if (to_fd) {
      container::FileSink sink(handle_of(out_fd));
      r = q.EncryptStream(source, sink, name, size, attrs, platform::Now());
    } else {
      r = q.EncryptStreamToFile(source, name, size, attrs, platform::Now(), out);
    }
    if (!from_stdin) platform::close(in);
  }
  if (r != Ok) print_error(result_message(r, in_label, out_label));
  return r;
}

int run_decrypt(const Options& o) {
  const bool from_stdin = o.file == "-";
  // -1 for a named output.
  const int out_fd = o.output ? descriptor_named(*o.output, 1).value_or(-1) : -1;
  const bool to_fd = out_fd >= 0;
  TQuarnel q;
  q.ThreadCount(o.threads.value_or(0));  // 0: every processor the tool may use
  // The derived name is the component's own (an empty output name), which
  // follows no link; it is looked at here only to refuse it early.
  const std::string derived =
      o.output ? "" : container::restored_name_beside(o.file, q.OriginalFileName(o.file));
  const std::string shown = o.output ? *o.output : derived;
  if (!to_fd && !o.force && !shown.empty() && platform::output_name_taken(shown, o.output.has_value()))
    return refuse_existing(shown);
  auto key = take_key(o, false);
  if (!key) return kUsageError;

  q.Key(*key);
  wipe(*key);
  q.ReplaceExisting(o.force);
  const std::string out = o.output ? *o.output : "";
  const std::string in_label = label(o.file, 0), out_label = to_fd ? label(out, 1) : shown;
  std::int32_t r;
  if (!from_stdin && !to_fd) {
    r = with_progress(q, o.file, [&] { return q.DecryptFile(o.file, out); });
  } else {
    platform::FileHandle in = from_stdin ? handle_of(0) : platform::open_for_reading(o.file);
    if (in == platform::kInvalidHandle) {
      print_error(result_message(CannotOpenInput, in_label, out_label));
      return CannotOpenInput;
    }
    container::FileSource source(in, from_stdin ? -1 : platform::size(in));
    if (to_fd && !from_stdin && platform::same_file(handle_of(out_fd), o.file)) {
      r = CannotCreateOutput;  // the output is the input itself
    } else if (to_fd) {
      // Written as the records come; damage shows only at the end.
      container::FileSink sink(handle_of(out_fd));
      r = q.DecryptStream(source, sink);
    } else {
      r = q.DecryptStreamToFile(source, out);
    }
    if (!from_stdin) platform::close(in);
  }
  if (r == Ok) {
    if (!o.output) std::fprintf(stderr, "quarnel: restored %s\n", quoted(q.OutputFileName()).c_str());
  } else if ((r == PlainChecksumMismatch || r == CipherChecksumMismatch) && to_fd) {
    print_error(result_message(r, in_label, out_label) + "; the output written to " + out_label +
                " is damaged");
  } else if (r == PlainChecksumMismatch || r == CipherChecksumMismatch) {
    const std::string& left = q.OutputFileName();
    print_error(result_message(r, in_label, shown) +
                (left.empty() ? "; no output was kept" : "; damaged output left in " + quoted(left)));
  } else if (r == CannotCreateOutput && shown.empty()) {
    print_error(quoted(o.file) + " records no usable file name; name the output with -o");
  } else {
    print_error(failure_message(r, in_label, out_label, q.EncryptedFileSize()));
  }
  return r;
}

int run_info(const Options& o) {
  container::ContainerHeader h;
  std::int32_t r = container::read_container_header(o.file, h);
  if (r != Ok) {
    // No key is tested here: WrongKey means the key check is cut short.
    print_error(failure_message(r, o.file, "", h.container_size));
    if (r == WrongKey) r = HeaderCutShort;
    return r;
  }
  const auto& f = h.fields;
  const bool size_ok = container::buffer_size_acceptable(f.buffer_size);
  std::printf("file:        %s\n", quoted(o.file).c_str());
  std::printf("name:        %s\n", quoted(f.name.text()).c_str());
  std::printf("encrypted:   %s (local time)\n", iso_local_time(f.encryption_date).c_str());
  std::printf("mode:        %s\n", f.chained ? "CBC (chained)" : "plain");
  std::printf("plain size:  %" PRId32 " bytes\n", f.plain_size);
  std::printf("buffer size: %" PRId32 " bytes%s\n", f.buffer_size,
              size_ok ? "" : " (out of range: cannot be decrypted)");
  std::printf("attributes:  %s\n", attribute_words(f.attributes).c_str());
  std::printf("container:   %" PRId64 " bytes\n", h.container_size);
  return Ok;
}

}  // namespace quarnel::cli
