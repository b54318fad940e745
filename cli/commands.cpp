#include "cli/commands.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include <quarnel/quarnel.h>
#include "cli/interruption.h"
#include "cli/key_input.h"
#include "cli/messages.h"
#include "cli/terminal_progress.h"
#include "container/reader.h"
#include "container/restored_name.h"
#include <quarnel/result.h>
#include "platform/clock.h"
#include "platform/file_services.h"

namespace quarnel::cli {
namespace {

// Below this the operation is over before a bar could be read.
constexpr std::uintmax_t kProgressThreshold = 1u << 20;

// A file that an output would replace. A device (a terminal, /dev/stdout, a
// FIFO) is written to, not replaced, so it needs no --force.
bool would_replace(const std::string& path) {
  const std::int32_t a = platform::attributes(path);
  return a != platform::kNoSuchFile && (a & platform::kAttrDevice) == 0;
}

// A bar only for a person watching, and only when it has time to move.
bool wants_progress(const std::string& file) {
  if (!isatty(fileno(stderr))) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return !ec && size >= kProgressThreshold;
}

// The key, refused when empty; a key longer than the cipher takes is cut.
std::optional<std::string> take_key(const Options& o, bool confirm) {
  std::string error;
  auto key = read_key(o.key_file, confirm, error);
  if (!key) {
    print_error(error);
    return std::nullopt;
  }
  if (key->empty()) {
    print_error("empty key: a key needs at least one character");
    return std::nullopt;
  }
  if (key->size() > 56) print_warning("the key is longer than 56 characters; only the first 56 are used");
  return key;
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
  std::snprintf(s, sizeof s, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t->year, t->month, t->day, t->hour, t->minute,
                t->second, t->millisecond);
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

}  // namespace

std::string default_container_name(const std::string& plain) {
  const std::string folder = platform::folder_of(plain);
  const std::string last = plain.substr(folder.size());
  const auto dot = last.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return plain + ".qrn";
  return folder + last.substr(0, dot + 1) + "qrn";
}

int run_encrypt(const Options& o) {
  const std::string out = o.output ? *o.output : default_container_name(o.file);
  if (!o.output && out == o.file) {
    print_error("the proposed output name is the input itself; name another with -o");
    return kUsageError;
  }
  if (would_replace(out) && !o.force) return refuse_existing(out);
  auto key = take_key(o, true);
  if (!key) return kUsageError;

  TQuarnel q;
  q.ThreadCount(0);  // a run of the tool may use every processor
  q.Key(*key);
  wipe(*key);
  q.CBCMode(!o.plain_mode);
  if (o.buffer_size) q.BufferSize(*o.buffer_size);
  if (q.WeakKey()) print_warning("weak key: its cipher boxes repeat an entry; another key is safer");
  const std::int32_t r = with_progress(q, o.file, [&] { return q.EncryptFile(o.file, out); });
  if (r != Ok) print_error(result_message(r, o.file, out));
  return r;
}

int run_decrypt(const Options& o) {
  TQuarnel q;
  q.ThreadCount(0);  // a run of the tool may use every processor
  const std::string derived = o.output ? "" : container::restored_name_beside(o.file, q.OriginalFileName(o.file));
  const std::string out = o.output ? *o.output : derived;
  if (!out.empty() && would_replace(out) && !o.force) return refuse_existing(out);
  auto key = take_key(o, false);
  if (!key) return kUsageError;

  q.Key(*key);
  wipe(*key);
  const std::int32_t r = with_progress(q, o.file, [&] { return q.DecryptFile(o.file, out); });
  if (r == Ok) {
    if (!o.output) std::fprintf(stderr, "quarnel: restored %s\n", quoted(q.OutputFileName()).c_str());
  } else if (r == PlainChecksumMismatch || r == CipherChecksumMismatch) {
    const std::string& left = q.OutputFileName();
    print_error(result_message(r, o.file, out) +
                (left.empty() ? "; no output was kept" : "; damaged output left in " + quoted(left)));
  } else if (r == CannotCreateOutput && out.empty()) {
    print_error(quoted(o.file) + " records no usable file name; name the output with -o");
  } else {
    print_error(result_message(r, o.file, out));
  }
  return r;
}

int run_info(const Options& o) {
  container::ContainerHeader h;
  std::int32_t r = container::read_container_header(o.file, h);
  if (r == WrongKey) r = HeaderCutShort;  // no key is tested here: the key check is cut short
  if (r != Ok) {
    print_error(result_message(r, o.file, ""));
    return r;
  }
  const auto& f = h.fields;
  const bool size_ok = f.buffer_size >= 1024 && f.buffer_size <= 65536 && f.buffer_size % 8 == 0;
  std::printf("file:        %s\n", quoted(o.file).c_str());
  std::printf("name:        %s\n", quoted(f.name.text()).c_str());
  std::printf("encrypted:   %s (local time)\n", iso_local_time(f.encryption_date).c_str());
  std::printf("mode:        %s\n", f.chained ? "CBC (chained)" : "plain");
  std::printf("plain size:  %" PRId32 " bytes\n", f.plain_size);
  std::printf("buffer size: %" PRId32 " bytes%s\n", f.buffer_size, size_ok ? "" : " (out of range: cannot be decrypted)");
  std::printf("attributes:  %s\n", attribute_words(f.attributes).c_str());
  std::printf("container:   %" PRId64 " bytes\n", h.container_size);
  return Ok;
}

}  // namespace quarnel::cli
