#include "cli/rekey.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <quarnel/container_info.h>
#include <quarnel/date_time.h>
#include <quarnel/file_streams.h>
#include <quarnel/limits.h>
#include <quarnel/quarnel.h>
#include <quarnel/result.h>
#include <quarnel/system.h>
#include <quarnel/wipe.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "cli/commands.h"
#include "cli/component_setup.h"
#include "cli/interruption.h"
#include "cli/key_form_note.h"
#include "cli/key_input.h"
#include "cli/messages.h"
#include "cli/outcomes.h"
#include "cli/shared_outputs.h"
#include "cli/shown_name.h"
#include "cli/support/files.h"

namespace quarnel::cli {
namespace {

// The plain bytes between the decryption and the encryption: a ring in
// memory, locked against paging where the system allows it and wiped when
// it goes, so that no file ever holds them.
class PlainPipe : public ByteSink, public ByteSource {
 public:
  PlainPipe() : ring_(new std::uint8_t[kSize]) {
#ifndef _WIN32
    locked_ = ::mlock(ring_.get(), kSize) == 0;
#endif
  }
  ~PlainPipe() override {
    quarnel::wipe(ring_.get(), kSize);
#ifndef _WIN32
    if (locked_) ::munlock(ring_.get(), kSize);
#endif
  }
  PlainPipe(const PlainPipe&) = delete;
  PlainPipe& operator=(const PlainPipe&) = delete;

  bool Write(const void* area, std::size_t count) override {
    const auto* p = static_cast<const std::uint8_t*>(area);
    std::unique_lock<std::mutex> hold(lock_);
    while (count > 0) {
      changed_.wait(hold, [this] { return held_ < kSize || reader_gone_; });
      if (reader_gone_) return false;
      const std::size_t at = (start_ + held_) % kSize;
      const std::size_t n = std::min({count, kSize - held_, kSize - at});
      std::memcpy(ring_.get() + at, p, n);
      held_ += n;
      p += n;
      count -= n;
      changed_.notify_all();
    }
    return true;
  }
  bool WriteGathered(const ByteSpan* spans, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i)
      if (!Write(spans[i].data, spans[i].count)) return false;
    return true;
  }
  std::int32_t Read(void* area, std::int32_t count) override {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return held_ > 0 || writer_done_; });
    if (held_ == 0 || count <= 0) return 0;
    const std::size_t n = std::min({static_cast<std::size_t>(count), held_, kSize - start_});
    std::memcpy(area, ring_.get() + start_, n);
    quarnel::wipe(ring_.get() + start_, n);
    start_ = (start_ + n) % kSize;
    held_ -= n;
    changed_.notify_all();
    return static_cast<std::int32_t>(n);
  }
  // The decryption has ended: the encryption's reads find the end.
  void writer_done() {
    const std::lock_guard<std::mutex> hold(lock_);
    writer_done_ = true;
    changed_.notify_all();
  }
  // The encryption has ended: the decryption's writes fail.
  void reader_gone() {
    const std::lock_guard<std::mutex> hold(lock_);
    reader_gone_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kSize = 1 << 20;
  std::unique_ptr<std::uint8_t[]> ring_;
  bool locked_ = false;
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t start_ = 0, held_ = 0;
  bool writer_done_ = false, reader_gone_ = false;
};

// The 56 bytes a key text fills by repeating itself: what keys the cipher.
std::string key_filling(const std::string& key) {
  std::string filled(kMaxKeyLength, '\0');
  const std::size_t n = std::min(key.size(), kMaxKeyLength);
  for (std::size_t i = 0; n > 0 && i < kMaxKeyLength; ++i) filled[i] = key[i % n];
  return filled;
}

// Why `path` is not rekeyed in place, or "" when nothing stands against it.
std::string refusal(const std::string& path, [[maybe_unused]] const Options& o, std::int64_t& size) {
#ifndef _WIN32
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "";  // the opening says why
  if (S_ISLNK(st.st_mode)) return "a symbolic link; rekey the container it names by its own name";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_nlink > 1) return "it has other hard links, whose names would keep the old key";
  if ((st.st_mode & S_IWUSR) == 0 && !o.force) return "read-only; --force rekeys it anyway";
  size = st.st_size;
#else
  std::error_code ec;
  size = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
  if (ec) return "";
#endif
  const std::int64_t end = container_length(path);
  if (end >= 0 && end < size)
    return "it has " + std::to_string(size - end) + " bytes after its end, which a new container would drop";
  return "";
}

int rekey_one(const std::string& path, const Options& o, const std::string& old_key,
              const ConsoleKeyForm& old_console, const std::string& new_key) {
  if (path == "-") {
    print_error("rekey replaces containers; standard input is none");
    return kUsageError;
  }
  std::int64_t size = -1;
  if (const std::string why = refusal(path, o, size); !why.empty()) {
    print_error(quoted(path) + ": not rekeyed: " + why);
    return CannotOpenInput;
  }
  ContainerInfo h;
  if (const auto r = read_container_info(path, h); r != Ok) {
    print_error(result_message(r, path, path, h.system_error));
    return r;
  }
#ifndef _WIN32
  struct stat before {};
  const bool stated = ::stat(path.c_str(), &before) == 0;
#endif
  const std::int32_t threads = o.threads.value_or(0);
  TQuarnel from, to;
  set_up(from, o, old_key, threads);
  const bool by_console = old_console.key_for(from, path);
  set_up(to, o, new_key, threads);
  to.CBCMode(!o.plain_mode && h.chained);
  to.BufferSize(o.buffer_size.value_or(h.buffer_size));
  to.DeferPlacement(true);
  to.ReplaceExisting(true);
  to.FollowOutputLinks(false);

#ifndef _WIN32
  // A read-only container (--force) is made writable for its replacement
  // alone: a failure gives it its mode bits back, and so does the new one.
  const bool unlocked = stated && (before.st_mode & S_IWUSR) == 0 &&
                        ::chmod(path.c_str(), (before.st_mode & 07777) | S_IWUSR) == 0;
  struct Relock {
    const std::string& path;
    const bool unlocked;
    const mode_t mode;
    ~Relock() {
      if (unlocked) ::chmod(path.c_str(), mode);
    }
  } relock{path, unlocked, static_cast<mode_t>(before.st_mode & 07777)};
#endif
  std::int32_t open_error = 0;
  const FileHandle in = support::open_input_file(path, &open_error);
  if (in == kInvalidHandle) {
    print_error(result_message(CannotOpenInput, path, path, open_error));
    return CannotOpenInput;
  }
  FileSource source(in, support::file_size(in));
  PlainPipe pipe;
  std::int32_t decrypted = Ok;
  std::thread reading([&] {
    decrypted = from.DecryptStream(source, pipe);
    pipe.writer_done();
  });
  const TDateTime date = o.new_date ? current_date_time() : h.encryption_date;
  const std::int32_t encrypted =
      to.EncryptStreamToFile(pipe, h.stored_name, h.plain_size, h.attributes, date, path);
  pipe.reader_gone();
  reading.join();
  support::close_file(in);
  note_key_form(path, opening_form(from.MatchedKeyForm(), by_console));
  if (decrypted != Ok) {
    // Nothing was replaced: the new container waits unnamed and goes with `to`.
    report_decryption(decrypted, from, path, path, true, "", from.SystemError());
    return decrypted;
  }
  if (encrypted != Ok) {
    print_error(result_message(encrypted, path, path, to.SystemError()));
    return encrypted;
  }
  // The old container verified clean and the new one is complete: it takes
  // the old one's name in one step.
  const std::vector<TQuarnel::PlacedOutput> placed = to.PlaceOutputs();
  if (placed.empty() || placed[0].Result != Ok) {
    const auto r = placed.empty() ? CannotCreateOutput : placed[0].Result;
    print_error(result_message(r, path, path, placed.empty() ? 0 : placed[0].SystemError));
    return r;
  }
#ifndef _WIN32
  if (stated) {
    ::chmod(path.c_str(), before.st_mode & 07777);
    if (::chown(path.c_str(), before.st_uid, before.st_gid) != 0) {
      // Another owner or group is kept only where the system allows it.
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
#endif
  print_note("rekeyed " + quoted(path));
  return Ok;
}

}  // namespace

int run_rekey(const Options& o) {
  if (o.key_file == "-" && o.new_key_file == "-") {
    print_error("--key-file - and --new-key-file - cannot both read standard input");
    return kUsageError;
  }
  ConsoleKeyForm old_console;
  auto old_key = take_key(o, false, &old_console);
  if (!old_key) return kUsageError;
  Options for_new = o;
  for_new.key_file = o.new_key_file;
  // Without --new-key-file the new key comes from the terminal, asked twice
  // (QUARNEL_KEY is the old one's and was wiped when it was read).
  auto new_key = take_key(for_new, true);
  if (!new_key) {
    wipe(*old_key);
    return kUsageError;
  }
  if (key_filling(*old_key) == key_filling(*new_key)) {
    print_error("the new key keys the cipher as the old one does; nothing was rekeyed");
    wipe(*old_key);
    wipe(*new_key);
    return kUsageError;
  }
  CleanUpOnInterrupt clean_up;
  int status = Ok;
  // A container named twice is rekeyed once: the later name is refused,
  // naming the first, rather than tried with the old key again. Each is
  // told by what it is before any is rekeyed, as a rekeyed one is a new file.
  std::vector<std::string> identities;
  for (const std::string& file : o.files) identities.push_back(file == "-" ? "" : same_file_key(file));
  std::unordered_map<std::string, std::string> rekeyed;  // by the file's identity: its first name
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    const std::string& file = o.files[i];
    const std::string& same = identities[i];
    if (const auto first = rekeyed.find(same); !same.empty() && first != rekeyed.end()) {
      print_error(cli::quoted(file) + ": not done: it is " + cli::quoted(first->second) +
                  ", which comes first");
      if (status == Ok) status = kCannotCreate;
      continue;
    }
    if (!same.empty()) rekeyed.emplace(same, file);
    const int r = rekey_one(file, o, *old_key, old_console, *new_key);
    if (status == Ok) status = r;
  }
  wipe(*old_key);
  wipe(*new_key);
  return status;
}

}  // namespace quarnel::cli
