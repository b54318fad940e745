#include "cli/commands.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include <quarnel/container_info.h>
#include <quarnel/file_streams.h>
#include <quarnel/quarnel.h>
#include <quarnel/result.h>
#include <quarnel/system.h>

#include <charconv>

#include "cli/container_end.h"
#include "cli/file_times.h"
#include "cli/interruption.h"
#include "cli/key_input.h"
#include "cli/messages.h"
#include "cli/preread_container.h"
#include "cli/salvage.h"
#include "cli/standard_streams.h"
#include "cli/terminal_progress.h"
#include "cli/verify.h"
#include "cli/walk.h"

namespace quarnel::cli {
namespace {

// Below this the operation is over before a bar could be read.
constexpr std::uintmax_t kProgressThreshold = 1u << 20;

// Where a container's key check ends: the signature and 8 bytes.
constexpr std::int64_t kKeyCheckEnd = 16;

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
    print_warning("the key is longer than " + std::to_string(kMaxKeyLength) + " characters; only the first " +
                  std::to_string(kMaxKeyLength) + " are used");
  return key;
}

// The words for a failed operation. A key check that is not all there is no
// wrong key: the file is cut short inside it.
std::string failure_message(std::int32_t r, const std::string& in, const std::string& out,
                            std::int64_t container_size, std::int32_t system_error) {
  if ((r == WrongKey || r == HeaderCutShort) && container_size >= 0 && container_size < kKeyCheckEnd)
    return cli::quoted(in) + ": cut short inside its key check";
  return result_message(r, in, out, system_error);
}

// A component for one file of a command: its key, threads and replacement
// rule, and the mode and chunk size of an encryption (a decryption takes
// both from the container's header).
void set_up(TQuarnel& q, const Options& o, const std::string& key, std::int32_t threads) {
  q.ThreadCount(threads);
  q.Key(key);
  q.CBCMode(!o.plain_mode);
  q.ReplaceExisting(o.force);
  q.Salvage(o.salvage);
  if (o.buffer_size) q.BufferSize(*o.buffer_size);
}

int refuse_existing(const std::string& out) {
  print_error(cli::quoted(out) + " exists; use --force to replace it");
  return kCannotCreate;
}

// What a FILE is when it is no regular file, a folder or nothing: its
// bytes come once, as from a pipe, and it has no size to record before
// they are read.
std::string stream_kind(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  switch (fs::status(name, ec).type()) {
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::character:
    case fs::file_type::block:
      return "a device";
    default:
      return "";
  }
}

// The words for a failure that the system gave no reason for, where the
// tool can tell one: a read-only output, which --force does not replace; an
// input whose bytes came though its size said there were none (a FIFO).
std::string job_failure_message(std::int32_t r, const std::string& in, const std::string& out,
                                std::int32_t system_error) {
  namespace fs = std::filesystem;
  if (const std::string stream = stream_kind(in);
      r == CannotOpenInput && system_error == 0 && !stream.empty())
    return cli::quoted(in) + " is " + stream +
           ", whose size is not known before it is read; give it on standard input (-)";
  std::error_code ec;
  const fs::file_status st = fs::status(out, ec);
  if (r == CannotCreateOutput && system_error == 0 && !ec && fs::is_regular_file(st) &&
      (st.permissions() & fs::perms::owner_write) == fs::perms::none)
    return cli::quoted(out) + " is read-only; --force does not replace a read-only file";
  return result_message(r, in, out, system_error);
}

// Bytes after a decrypted container's end (another container appended to
// it, say) are ignored by the decryption; the tool says so.
void warn_of_trailing_bytes(const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  const std::int64_t end = container_end(file);
  if (ec || end < 0 || size <= static_cast<std::uintmax_t>(end)) return;
  print_warning(cli::quoted(file) + ": the " + std::to_string(size - static_cast<std::uintmax_t>(end)) +
                " bytes after the container's end were ignored");
}

// The line for a decryption's outcome; `named` when the caller named the output.
void report_decryption(std::int32_t r, const TQuarnel& q, const std::string& in, const std::string& shown,
                       bool named) {
  if (r == Ok) {
    if (!named) print_note("restored " + cli::quoted(q.OutputFileName()));
    if (in != "standard input") warn_of_trailing_bytes(in);
  } else if (r == PlainChecksumMismatch || r == CipherChecksumMismatch) {
    const std::string& left = q.OutputFileName();
    std::error_code ec;
    print_error(result_message(r, in, shown) +
                (left.empty() ? "; no output was kept"
                 : std::filesystem::is_regular_file(left, ec)
                     ? "; damaged output left in " + cli::quoted(left)
                     : "; the output written to " + cli::quoted(left) + " is damaged"));
  } else if (r == CannotCreateOutput && shown.empty()) {
    print_error(cli::quoted(in) + " records no usable file name; name the output with -o");
  } else if (r == CannotCreateOutput) {
    print_error(job_failure_message(r, in, shown, q.SystemError()));
  } else {
    print_error(failure_message(r, in, shown, q.EncryptedFileSize(), q.SystemError()));
  }
}

// The same file under any spelling, for telling whether two names of one
// command meet; a name that cannot be resolved stands for itself.
std::string resolved(const std::string& name) {
  std::error_code ec;
  const auto p = std::filesystem::weakly_canonical(std::filesystem::path(name), ec);
  return ec ? std::filesystem::absolute(name, ec).lexically_normal().generic_string() : p.generic_string();
}

// Counts what goes through to a sink: what a decryption to a stream has
// already written when it fails.
class CountingSink : public ByteSink {
 public:
  explicit CountingSink(ByteSink& out) : out_(out) {}
  bool Write(const void* area, std::size_t count) override {
    if (!out_.Write(area, count)) return false;
    written_ += count;
    return true;
  }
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

// Names resolved for telling whether two names of one command meet. A
// name that is no link needs only its folder resolved, once for all the
// files in it: a walk of thousands of files then costs no look-up each.
class NameResolver {
 public:
  std::string operator()(const std::string& name, bool no_link) {
    if (!no_link) return resolved(name);
    const std::string folder = quarnel::folder_of(name);
    auto [at, fresh] = folders_.try_emplace(folder);
    if (fresh) {
      at->second = resolved(folder.empty() ? "." : folder);
      while (at->second.size() > 1 && at->second.back() == '/') at->second.pop_back();
    }
    return at->second + "/" + name.substr(folder.size());
  }

 private:
  std::map<std::string, std::string> folders_;
};

// One file of a command and where its output goes.
struct FileJob {
  std::string input;
  std::string output;         // what the operation is given; "" to restore under the stored name
  std::string shown;          // the output as the messages name it
  bool follow_links = false;  // only an output the caller named is followed
  std::shared_ptr<PrereadContainer> stream;  // a container that comes once, its header read
  std::uintmax_t size = 0;
  int status = -1;   // its exit status; -1 while it is still to run
  std::string kept;  // where its output was left, "" for nowhere
  bool walked = false;
};

// What a command does to each of its files.
enum class Work { Encrypt, Decrypt, Verify };

// Files at a time without -j: one per processor; for small files (on
// average below 64 KiB) eight per processor, at most 64. A small file
// waits on the device far longer than on a processor, since its output is
// synced before it is named: more of them at once let the file system put
// their syncs into one commit of its journal.
std::size_t default_jobs(unsigned processors, std::uintmax_t average_size) {
  constexpr std::uintmax_t kSmallFile = 64 << 10;
  constexpr std::size_t kSmallFilesPerProcessor = 8;
  if (average_size >= kSmallFile) return processors;
  // At most what -j takes.
  return std::min<std::size_t>(kMaxThreadCount, std::size_t{processors} * kSmallFilesPerProcessor);
}

// The folders of -O: DIR with its parents, then those a walk mirrors, each
// with its source folder's permission bits less the umask. A folder that
// cannot be made is reported; the files that go there then fail on their own.
void make_output_folders(const Options& o, const std::vector<MirroredFolder>& folders) {
  if (!o.output_dir) return;
  std::error_code ec;
  std::filesystem::create_directories(*o.output_dir, ec);
  if (ec) print_error(cli::quoted(*o.output_dir) + ": cannot make the folder: " + ec.message());
  for (const MirroredFolder& f : folders) {
    if (!make_mirrored_folder(f, ec))
      print_error(cli::quoted(f.path) + ": cannot make the folder: " + ec.message());
  }
}

// The last line of a walk: how its files ended, by kind.
std::string summary_line(Work work, const std::vector<FileJob>& jobs, std::size_t skipped) {
  std::size_t done = 0, damaged = 0, kept = 0, wrong_key = 0, failed = 0;
  for (const FileJob& j : jobs) {
    if (j.status == Ok) {
      ++done;
    } else if (is_damage(j.status)) {
      ++damaged;
      if (!j.kept.empty()) ++kept;
    } else if (j.status == WrongKey) {
      ++wrong_key;
    } else {
      ++failed;
    }
  }
  if (work == Work::Encrypt)
    return std::to_string(done) + " encrypted, " + std::to_string(skipped) + " skipped, " +
           std::to_string(failed + damaged + wrong_key) + " failed";
  std::string line = std::to_string(done) + (work == Work::Decrypt ? " restored, " : " verified, ") +
                     std::to_string(damaged) + " damaged";
  if (work == Work::Decrypt) line += " (" + std::to_string(kept) + " kept, as named above)";
  return line + ", " + std::to_string(wrong_key) + " wrong key, " + std::to_string(skipped) + " skipped, " +
         std::to_string(failed) + " failed";
}

// The output of each file, and the refusals that need no key: an output
// that exists (without --force), an output that is the input itself. Two
// files of one command that would write one output, or one file's output
// that is another's input, make the whole command a usage error.
std::optional<std::vector<FileJob>> plan_files(const Options& o, Work work,
                                               const std::vector<WalkedFile>& walked) {
  std::vector<FileJob> jobs;
  TQuarnel scratch;  // reads stored names; no key needed
  for (const WalkedFile& in : walked) {
    const std::string& file = in.input;
    const std::string& dir = in.out_folder;  // "" for beside the input
    FileJob j;
    j.input = file;
    j.walked = in.walked;
    if (in.status >= 0) {
      j.status = in.status;  // already reported
      jobs.push_back(std::move(j));
      continue;
    }
    if (work == Work::Decrypt && !o.output && !stream_kind(file).empty()) {
      // Its bytes come once: the header is read now for the stored name,
      // and handed to the decryption again. Restored in DIR, or else in
      // the current folder, for a pipe has none.
      j.stream = std::make_shared<PrereadContainer>(file);
      if (!j.stream->opened()) {
        print_error(result_message(CannotOpenInput, file, "", j.stream->open_error()));
        j.status = CannotOpenInput;
        jobs.push_back(std::move(j));
        continue;
      }
    }
    if (work == Work::Verify) {
      // Nothing is written.
    } else if (work == Work::Encrypt) {
      const std::string proposed = default_container_name(file);
      j.output = o.output ? *o.output : !dir.empty() ? dir + last_component(proposed) : proposed;
      j.shown = j.output;
      if (!o.output && !j.walked && resolved(j.output) == resolved(file)) {
        print_error(cli::quoted(file) +
                    ": the proposed output name is the input itself; name another with -o or -O");
        j.status = kUsageError;
      }
    } else {
      const std::string stored = o.output   ? ""
                                 : j.stream ? j.stream->stored_name()
                                            : scratch.OriginalFileName(file);
      const std::string derived = o.output ? ""
                                           : quarnel::restored_file_name(!dir.empty() ? dir
                                                                         : j.stream   ? ""
                                                                                      : file,
                                                                         stored);
      j.output = o.output ? *o.output : !dir.empty() || j.stream ? derived : "";
      j.shown = o.output ? *o.output : derived;
      if (j.stream && derived.empty()) {
        // What the decryption says of a header that is not all there.
        j.output.clear();
      } else if (!dir.empty() && derived.empty()) {
        // No name to restore under in DIR: say why without the key.
        ContainerInfo h;
        const std::int32_t r = read_container_info(file, h);
        if (r == Ok) {
          print_error(cli::quoted(file) + " records no usable file name; name the output with -o");
          j.status = CannotCreateOutput;
        } else {
          print_error(failure_message(r, file, "", h.container_size, h.system_error));
          j.status = r;
        }
      }
    }
    j.follow_links = o.output.has_value();
    std::error_code ec;
    if (j.status < 0 && o.output && std::filesystem::equivalent(*o.output, file, ec)) {
      print_error(cli::quoted(*o.output) + " is the input itself; name another output");
      j.status = CannotCreateOutput;
    }
    j.size = std::filesystem::file_size(file, ec);
    if (ec) j.size = 0;
    if (j.status < 0 && !o.force && !j.shown.empty() && quarnel::output_name_taken(j.shown, j.follow_links))
      j.status = refuse_existing(j.shown);
    jobs.push_back(std::move(j));
  }
  // Outputs that meet: the later file would replace the earlier's output,
  // or an output would replace a file still to be read.
  std::map<std::string, std::size_t> inputs, outputs;
  NameResolver resolve;
  for (std::size_t i = 0; i < jobs.size(); ++i) inputs.emplace(resolve(jobs[i].input, jobs[i].walked), i);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].status >= 0 || jobs[i].shown.empty()) continue;
    const std::string out = resolve(jobs[i].shown, jobs[i].walked);
    if (const auto met = outputs.find(out); met != outputs.end()) {
      print_error(cli::quoted(jobs[met->second].input) + " and " + cli::quoted(jobs[i].input) +
                  " would both write " + cli::quoted(jobs[i].shown));
      return std::nullopt;
    }
    if (const auto met = inputs.find(out); met != inputs.end() && met->second != i) {
      print_error("the output " + cli::quoted(jobs[i].shown) + " of " + cli::quoted(jobs[i].input) +
                  " is another FILE of this command");
      return std::nullopt;
    }
    outputs.emplace(out, i);
  }
  return jobs;
}

// Runs the planned files, several at a time, each on a thread of its own
// with a component of its own, and reports each outcome in one line; a walk
// ends with a line that sums them up. Returns the status of the first file
// (in the order given, or walked) that failed.
int run_files(const Options& o, Work work) {
  const bool encrypting = work == Work::Encrypt;
  if (o.output_dir) {
    std::error_code ec;
    if (std::filesystem::exists(*o.output_dir, ec) && !std::filesystem::is_directory(*o.output_dir, ec)) {
      print_error(cli::quoted(*o.output_dir) + " is not a folder");
      return kUsageError;
    }
  }
  const auto walk =
      walk_files(o.files, o.output_dir, encrypting ? WalkPicks::Plain : WalkPicks::Containers, o.recursive);
  if (!walk) return kUsageError;
  auto planned = plan_files(o, work, walk->files);
  if (!planned) return kUsageError;
  std::vector<FileJob>& jobs = *planned;
  std::vector<std::size_t> to_run;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].status < 0) to_run.push_back(i);

  if (!to_run.empty()) {
    auto key = take_key(o, encrypting);
    if (!key) return kUsageError;
    const unsigned processors = quarnel::usable_processors();
    std::uintmax_t bytes_to_run = 0;
    for (const std::size_t i : to_run) bytes_to_run += jobs[i].size;
    const std::size_t at_once =
        std::min<std::size_t>(to_run.size(), o.jobs ? static_cast<std::size_t>(*o.jobs)
                                                    : default_jobs(processors, bytes_to_run / to_run.size()));
    // The processors are shared out among the files that run at once: one
    // thread each when there are as many files as processors, the share
    // rounded up otherwise. A file's threads wait on its reads and writes
    // part of the time (in a chained encryption a second thread does
    // nothing else), so a share of 15 processors among 8 files is 2 each.
    const std::int32_t threads =
        o.threads ? *o.threads
        : at_once == 1
            ? 0
            : static_cast<std::int32_t>(std::max<std::size_t>(1, (processors + at_once - 1) / at_once));
    std::vector<std::unique_ptr<TQuarnel>> components;
    for (std::size_t k = 0; k < at_once; ++k) {
      components.push_back(std::make_unique<TQuarnel>());
      set_up(*components.back(), o, *key, threads);
    }
    wipe(*key);
    if (encrypting && components[0]->WeakKey())
      print_warning("weak key: its cipher boxes repeat an entry; another key is safer");
    if (work != Work::Verify) make_output_folders(o, walk->folders);

    std::vector<std::uintmax_t> sizes;
    std::uintmax_t total = 0;
    for (const FileJob& j : jobs) {
      sizes.push_back(j.status < 0 ? j.size : 0);
      total += sizes.back();
    }
    CleanUpOnInterrupt clean_up;
    TerminalProgress bar(sizes, isatty(fileno(stderr)) && total >= kProgressThreshold);
    const bool several = jobs.size() > 1;
    std::atomic<std::size_t> next{0};
    auto run = [&](TQuarnel& q) {
      for (std::size_t n; (n = next.fetch_add(1)) < to_run.size();) {
        FileJob& j = jobs[to_run[n]];
        q.FollowOutputLinks(j.follow_links);
        q.ProgressBar(bar.part(to_run[n]));
        std::int32_t system_error = 0;
        const std::int32_t r =
            work == Work::Encrypt ? q.EncryptFile(j.input, j.output, o.name.value_or(last_component(j.input)))
            : work == Work::Decrypt
                ? (j.stream ? q.DecryptStreamToFile(*j.stream, j.output) : q.DecryptFile(j.input, j.output))
                : verify_container(q, j.input, system_error);
        q.ProgressBar(nullptr);
        j.status = r;
        j.kept = work == Work::Verify ? "" : q.OutputFileName();
        if (o.keep_times && work != Work::Verify) copy_modification_time(j.input, j.kept);
        if (work == Work::Verify) {
          if (r == Ok) {
            print_note(verified_line(q, j.input));
          } else {
            print_error(failure_message(r, j.input, "", q.EncryptedFileSize(), system_error));
          }
        } else if (work == Work::Decrypt && o.salvage && is_damage(r)) {
          print_error(salvage_line(r, q, j.input, j.kept));
        } else if (!encrypting) {
          report_decryption(r, q, j.input, j.shown, o.output.has_value());
        } else if (r != Ok) {
          print_error(job_failure_message(r, j.input, j.output, q.SystemError()));
        } else if (several) {
          print_note("encrypted " + cli::quoted(j.input) + " into " + cli::quoted(j.output));
        }
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < at_once; ++k) {
      try {
        helpers.emplace_back(run, std::ref(*components[k]));
      } catch (const std::system_error&) {
        break;  // fewer threads: the files still all run
      }
    }
    run(*components[0]);
    for (std::thread& t : helpers) t.join();
  }
  if (o.recursive) print_note(summary_line(work, jobs, walk->skipped));
  for (const FileJob& j : jobs)
    if (j.status != Ok) return j.status;
  return Ok;
}

std::string iso_local_time(TDateTime d) {
  const auto t = quarnel::decode_date_time(d);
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
  if (a & AttrReadOnly) words += ", read-only";
  if (a & AttrHidden) words += ", hidden";
  if (a & AttrSystem) words += ", system";
  if (a & AttrDirectory) words += ", directory";
  if (a & AttrArchive) words += ", archive";
  if (a & AttrNormal) words += ", normal";
  return std::string(hex) + (words.empty() ? "" : " (" + words.substr(2) + ")");
}

// The descriptor an argument stands for: "-" is standard input or output;
// on POSIX /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name
// descriptors too, which are written as they are and never replaced.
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
    if (ec == std::errc() && p == end && fd >= 0) return fd;
  }
#endif
  return std::nullopt;
}

std::string label(const std::string& name, int dash) {
  if (name != "-") return name;
  return dash == 0 ? "standard input" : "standard output";
}

// A standard descriptor that the caller closed stands for nothing: it is
// neither read as an empty input nor written into the null device that
// holds its number. The status is that of an input that cannot be opened
// or an output that cannot be created.
std::optional<int> refuse_closed_streams(const Options& o) {
  static constexpr const char* kStreams[] = {"standard input", "standard output", "standard error"};
  for (const std::string& file : o.files) {
    const std::optional<int> fd = descriptor_named(file, 0);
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

int refuse_terminal() {
  print_error("a container is not written to a terminal; redirect standard output or name a file with -o");
  return kUsageError;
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

int run_encrypt(const Options& o) {
  if (const auto refused = refuse_closed_streams(o)) return *refused;
  const std::string& file = o.files[0];
  const bool from_stdin = file == "-";
  // -1 for a named output.
  const int out_fd = o.output ? descriptor_named(*o.output, 1).value_or(-1) : -1;
  const bool to_fd = out_fd >= 0;
  if (!from_stdin && !to_fd) return run_files(o, Work::Encrypt);

  // A stream: standard input (spooled, since its size is not known), or a
  // file written to a descriptor.
  const std::string& out = *o.output;
  if (to_fd && isatty(out_fd)) return refuse_terminal();
  if (!to_fd && !o.force && quarnel::output_name_taken(out, true)) return refuse_existing(out);
  auto key = take_key(o, true);
  if (!key) return kUsageError;

  TQuarnel q;
  set_up(q, o, *key, o.threads.value_or(0));  // 0: every processor the tool may use
  wipe(*key);
  if (q.WeakKey()) print_warning("weak key: its cipher boxes repeat an entry; another key is safer");
  const std::string in_label = label(file, 0), out_label = to_fd ? label(out, 1) : out;
  CleanUpOnInterrupt clean_up;  // a stream's output has its unfinished file too
  std::int32_t open_error = 0;
  const FileHandle in = from_stdin ? descriptor_handle(0) : open_input_file(file, &open_error);
  if (in == kInvalidHandle) {
    print_error(result_message(CannotOpenInput, in_label, out_label, open_error));
    return CannotOpenInput;
  }
  // A FIFO or a device named as FILE has no size before its end: spooled.
  const std::int64_t size = from_stdin || !positioned_file(in) ? -1 : file_size(in);
  FileSource source(in, size);
  const std::string name = o.name.value_or(from_stdin ? "" : last_component(file));
  const std::int32_t attrs = from_stdin ? AttrNormal : file_attributes(file);
  std::int32_t r;
  std::int32_t system_error = 0;
  if (to_fd && !from_stdin && quarnel::same_file(descriptor_handle(out_fd), file)) {
    print_error(cli::quoted(file) + ": " + out_label + " is the input itself");
    close_file(in);
    return CannotCreateOutput;
  } else if (to_fd) {
    FileSink sink(descriptor_handle(out_fd));
    r = q.EncryptStream(source, sink, name, size, attrs, current_date_time());
    system_error = q.SystemError();
  } else {
    r = q.EncryptStreamToFile(source, name, size, attrs, current_date_time(), out);
    system_error = q.SystemError();
  }
  if (!from_stdin) close_file(in);
  if (r != Ok && q.SpoolFailed()) {
    print_error(spool_failure_message(in_label, spool_folder(), system_error));
  } else if (r != Ok) {
    print_error(result_message(r, in_label, out_label, system_error));
  }
  return r;
}

int run_decrypt(const Options& o) {
  if (const auto refused = refuse_closed_streams(o)) return *refused;
  const std::string& file = o.files[0];
  const bool from_stdin = file == "-";
  // -1 for a named output.
  const int out_fd = o.output ? descriptor_named(*o.output, 1).value_or(-1) : -1;
  const bool to_fd = out_fd >= 0;
  if (!from_stdin && !to_fd) return run_files(o, Work::Decrypt);

  const std::string& out = *o.output;
  if (!to_fd && !o.force && quarnel::output_name_taken(out, true)) return refuse_existing(out);
  auto key = take_key(o, false);
  if (!key) return kUsageError;

  TQuarnel q;
  set_up(q, o, *key, o.threads.value_or(0));  // 0: every processor the tool may use
  wipe(*key);
  const std::string in_label = label(file, 0), out_label = to_fd ? label(out, 1) : out;
  CleanUpOnInterrupt clean_up;  // a stream's output has its unfinished file too
  std::int32_t open_error = 0;
  const FileHandle in = from_stdin ? descriptor_handle(0) : open_input_file(file, &open_error);
  if (in == kInvalidHandle) {
    print_error(result_message(CannotOpenInput, in_label, out_label, open_error));
    return CannotOpenInput;
  }
  FileSource source(in, from_stdin ? -1 : file_size(in));
  std::int32_t r;
  std::uint64_t written = 0;  // to a descriptor
  if (to_fd && !from_stdin && quarnel::same_file(descriptor_handle(out_fd), file)) {
    print_error(cli::quoted(file) + ": " + out_label + " is the input itself");
    close_file(in);
    return CannotCreateOutput;
  } else if (to_fd) {
    // Written as the records come; damage shows only at the end.
    FileSink file_sink(descriptor_handle(out_fd));
    CountingSink sink(file_sink);
    r = q.DecryptStream(source, sink);
    written = sink.written();
  } else {
    r = q.DecryptStreamToFile(source, out);
  }
  if (!from_stdin) close_file(in);
  if ((r == PlainChecksumMismatch || r == CipherChecksumMismatch) && to_fd) {
    print_error(result_message(r, in_label, out_label) + "; the output written to " + out_label +
                " is damaged");
  } else if (o.salvage && !to_fd && is_damage(r)) {
    print_error(salvage_line(r, q, file, q.OutputFileName()));
  } else if (r != Ok && written > 0) {
    // What went out cannot be taken back: say how much of it there is.
    print_error(failure_message(r, in_label, out_label, q.EncryptedFileSize(), q.SystemError()) + "; " +
                std::to_string(written) + " bytes were already written to " + out_label);
  } else {
    report_decryption(r, q, in_label, out_label, true);
  }
  return r;
}

namespace {

// What one container records, after a blank line when `after_another`; its
// exit status.
int show_info(const std::string& file, bool after_another) {
  ContainerInfo f;
  const std::int32_t r = read_container_info(file, f);
  if (r != Ok) {
    print_error(failure_message(r, file, "", f.container_size, f.system_error));
    return r;
  }
  const bool size_ok = readable_buffer_size(f.buffer_size);
  // The name in this system's characters, as a restore would write it; an
  // older container may hold folders too, of which a restore uses none.
  const std::string name = quarnel::local_file_name(f.stored_name);
  const std::string restored = quarnel::restored_file_name("", f.stored_name);
  if (after_another) std::printf("\n");
  std::printf("file:        %s\n", cli::quoted(file).c_str());
  std::printf("name:        %s\n", cli::quoted(name).c_str());
  if (restored != name)
    std::printf("restores as: %s\n",
                restored.empty() ? "(no usable name; decrypt needs -o)" : cli::quoted(restored).c_str());
  std::printf("encrypted:   %s (local time)\n", iso_local_time(f.encryption_date).c_str());
  std::printf("mode:        %s\n", f.chained ? "CBC (chained)" : "plain");
  std::printf("plain size:  %" PRId32 " bytes\n", f.plain_size);
  std::printf("buffer size: %" PRId32 " bytes%s\n", f.buffer_size,
              size_ok ? "" : " (out of range: cannot be decrypted)");
  std::printf("attributes:  %s\n", attribute_words(f.attributes).c_str());
  std::printf("container:   %" PRId64 " bytes\n", f.container_size);
  return Ok;
}

}  // namespace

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
