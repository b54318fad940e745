#include "cli/file_commands.h"

#include <quarnel/quarnel.h>
#include <quarnel/result.h>
#include <quarnel/system.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/component_setup.h"
#include "cli/interruption.h"
#include "cli/key_input.h"
#include "cli/messages.h"
#include "cli/open_files.h"
#include "cli/outcomes.h"
#include "cli/salvage.h"
#include "cli/terminal.h"
#include "cli/terminal_progress.h"
#include "cli/thread_share.h"
#include "cli/verify.h"
#include "cli/walk.h"

namespace quarnel::cli {
namespace {

// Below this the operation is over before a bar could be read.
constexpr std::uintmax_t kProgressThreshold = 1u << 20;

// -O's folder, when it exists, must be a folder.
bool output_dir_usable(const Options& o) {
  if (!o.output_dir) return true;
  std::error_code ec;
  if (std::filesystem::exists(*o.output_dir, ec) && !std::filesystem::is_directory(*o.output_dir, ec)) {
    print_error(cli::quoted(*o.output_dir) + " is not a folder");
    return false;
  }
  return true;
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

// The files of the plan still to run, by their place in it.
std::vector<std::size_t> files_to_run(const std::vector<FileJob>& jobs) {
  std::vector<std::size_t> to_run;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].status < 0) to_run.push_back(i);
  return to_run;
}

// The planned files that run on one set of components, each file's
// outcome reported as it ends.
class FileRun {
 public:
  FileRun(const Options& o, Work work, std::vector<FileJob>& jobs, std::vector<std::size_t> to_run)
      : o_(o), work_(work), jobs_(jobs), to_run_(std::move(to_run)) {}

  // The keyed components, one for each file that runs at once, with their
  // share of the processors. False when there is no key, which has been
  // reported.
  bool set_up_components() {
    auto key = take_key(o_, work_ == Work::Encrypt);
    if (!key) return false;
    const unsigned processors = quarnel::usable_processors();
    const std::size_t at_once = std::min<std::size_t>(
        to_run_.size(), o_.jobs ? static_cast<std::size_t>(*o_.jobs) : default_jobs(processors));
    const std::int32_t threads = threads_per_file(o_.threads, processors, at_once);
    if (work_ != Work::Verify && to_run_.size() > 1) {
      const std::size_t wanted =
          3 * std::min(kMostWaitingOutputs, to_run_.size()) + 4 * at_once + kOtherOpenFiles;
      batch_ = placement_batch(at_once, allow_open_files(wanted));
    }
    for (std::size_t k = 0; k < at_once; ++k) {
      components_.push_back(std::make_unique<TQuarnel>());
      set_up(*components_.back(), o_, *key, threads);
      // Each output takes its input's time on its own descriptor, before its sync.
      components_.back()->KeepModificationTime(o_.keep_times);
    }
    wipe(*key);
    if (work_ == Work::Encrypt) warn_of_weak_key(*components_[0]);
    return true;
  }

  // Runs every file, one component per thread; the first component's on
  // this one. A thread that cannot be started leaves its files to the rest.
  void run_all() {
    std::vector<std::uintmax_t> sizes;
    std::uintmax_t total = 0;
    for (const FileJob& j : jobs_) {
      sizes.push_back(j.status < 0 ? j.size : 0);
      total += sizes.back();
    }
    CleanUpOnInterrupt clean_up;
    TerminalProgress bar(sizes, is_terminal(2) && total >= kProgressThreshold);
    // Each component's waiting outputs, its input and its output being written.
    make_room_for_open_files(components_.size() * (2 * batch_ + 4) + kOtherOpenFiles);
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < components_.size(); ++k) {
      try {
        helpers.emplace_back(&FileRun::run_files_on, this, std::ref(*components_[k]), std::ref(bar),
                             k % 2 == 1);
      } catch (const std::system_error&) {
        break;  // fewer threads: the files still all run
      }
    }
    run_files_on(*components_[0], bar, false);
    for (std::thread& t : helpers) t.join();
  }

 private:
  // Takes the next file still to run until none is left, every other
  // component from the back (see TakenFromBothEnds). The outputs of several
  // files wait for one pass that puts them all on the device and names them
  // (see placement_batch); each file's outcome is told once its output has
  // its name.
  void run_files_on(TQuarnel& q, TerminalProgress& bar, bool from_back) {
    // Large files wait in fewer numbers, so that their lines still come
    // every few seconds.
    constexpr std::uintmax_t kMostWaitingBytes = 64 << 20;
    std::vector<std::size_t> waiting;
    std::uintmax_t waiting_bytes = 0;
    q.DeferPlacement(batch_ > 1);
    for (std::size_t n; next_.take(from_back, n);) {
      FileJob& j = jobs_[to_run_[n]];
      q.FollowOutputLinks(j.follow_links);
      q.ProgressBar(bar.part(to_run_[n]));
      std::int32_t system_error = 0;
      j.status = run_operation(q, j, system_error);
      q.ProgressBar(nullptr);
      if (j.status == Ok && static_cast<std::size_t>(q.WaitingOutputs()) > waiting.size()) {
        waiting.push_back(to_run_[n]);
        waiting_bytes += j.size;
        if (waiting.size() >= batch_ || waiting_bytes >= kMostWaitingBytes) {
          place_waiting(q, waiting);
          waiting_bytes = 0;
        }
        continue;
      }
      end_file(q, j, q.OutputFileName(), work_ == Work::Verify ? system_error : q.SystemError());
    }
    place_waiting(q, waiting);
  }

  // The pass over the outputs that wait, and the outcome of each of their files.
  void place_waiting(TQuarnel& q, std::vector<std::size_t>& waiting) {
    if (waiting.empty()) return;
    const std::vector<TQuarnel::PlacedOutput> placed = q.PlaceOutputs();
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      FileJob& j = jobs_[waiting[k]];
      // A pass refused (never, as nothing else runs on q) places nothing.
      const TQuarnel::PlacedOutput p =
          k < placed.size() ? placed[k] : TQuarnel::PlacedOutput{"", CannotCreateOutput, 0};
      j.status = p.Result;
      end_file(q, j, p.Result == Ok ? p.Name : "", p.SystemError);
    }
    waiting.clear();
  }

  // Where the file's output was left, and its line.
  void end_file(const TQuarnel& q, FileJob& j, const std::string& output, std::int32_t system_error) {
    j.kept = work_ == Work::Verify ? "" : output;
    report(q, j, system_error);
  }

  std::int32_t run_operation(TQuarnel& q, const FileJob& j, std::int32_t& system_error) {
    switch (work_) {
      case Work::Encrypt:
        return q.EncryptFile(j.input, j.output, o_.name.value_or(last_component(j.input)));
      case Work::Decrypt:
        return j.stream ? q.DecryptStreamToFile(*j.stream, j.output) : q.DecryptFile(j.input, j.output);
      case Work::Verify:
        break;
    }
    return verify_container(q, j.input, system_error);
  }

  // The one line of a file's outcome; an encryption that went well says
  // nothing unless the command has several files. `system_error` is the
  // system's reason of the file's failure.
  void report(const TQuarnel& q, const FileJob& j, std::int32_t system_error) const {
    const std::int32_t r = j.status;
    if (work_ == Work::Verify) {
      if (r == Ok) {
        print_note(verified_line(q, j.input));
      } else {
        print_error(failure_message(r, j.input, "", q.EncryptedFileSize(), system_error));
      }
    } else if (work_ == Work::Decrypt && o_.salvage && is_damage(r)) {
      print_error(salvage_line(r, q, j.input, j.kept));
    } else if (work_ == Work::Decrypt) {
      report_decryption(r, q, j.input, j.shown, o_.output.has_value(), j.kept, system_error);
    } else if (r != Ok) {
      print_error(job_failure_message(r, j.input, j.output, system_error));
    } else if (jobs_.size() > 1) {
      print_note("encrypted " + cli::quoted(j.input) + " into " + cli::quoted(j.output));
    }
  }

  // Files the tool has open besides those of the run's files.
  static constexpr std::size_t kOtherOpenFiles = 64;

  const Options& o_;
  const Work work_;
  std::vector<FileJob>& jobs_;
  const std::vector<std::size_t> to_run_;
  std::vector<std::unique_ptr<TQuarnel>> components_;
  std::size_t batch_ = 1;  // the outputs that wait for one pass on each component
  TakenFromBothEnds next_{to_run_.size()};
};

}  // namespace

int run_files(const Options& o, Work work) {
  if (!output_dir_usable(o)) return kUsageError;
  const auto walk = walk_files(o.files, o.output_dir,
                               work == Work::Encrypt ? WalkPicks::Plain : WalkPicks::Containers, o.recursive);
  if (!walk) return kUsageError;
  auto planned = plan_files(o, work, walk->files, walk->listed);
  if (!planned) return kUsageError;
  std::vector<FileJob>& jobs = *planned;
  if (std::vector<std::size_t> to_run = files_to_run(jobs); !to_run.empty()) {
    FileRun run(o, work, jobs, std::move(to_run));
    if (!run.set_up_components()) return kUsageError;
    if (work != Work::Verify) make_output_folders(o, walk->folders);
    run.run_all();
  }
  if (o.recursive) print_note(summary_line(work, jobs, walk->skipped));
  for (const FileJob& j : jobs)
    if (j.status != Ok) return j.status;
  return Ok;
}

}  // namespace quarnel::cli
