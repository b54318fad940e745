#include "cli/file_commands.h"

#include <quarnel/quarnel.h>
#include <quarnel/result.h>
#include <quarnel/system.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/component_setup.h"
#include "cli/held_folders.h"
#include "cli/input_removal.h"
#include "cli/interruption.h"
#include "cli/json_progress.h"
#include "cli/json_results.h"
#include "cli/key_form_note.h"
#include "cli/key_input.h"
#include "cli/messages.h"
#include "cli/open_files.h"
#include "cli/outcomes.h"
#include "cli/permission_bits.h"
#include "cli/rekey.h"
#include "cli/removal_system.h"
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

// The folders of -O: DIR with its parents, then those a walk mirrors,
// private while they are filled (see finish_mirrored_folders). A folder that
// cannot be made is reported; the files that go there then fail on their
// own. In a walk through descriptors, each mirrored folder is made in the
// one above it, as the walk's own folders are reached, and `made` holds
// them: DIR first, then each of `folders` in its order. `created` tells
// each of `folders` that was made now, not found there.
void make_output_folders(const Options& o, const std::vector<MirroredFolder>& folders, bool reached,
                         TreeFolders& made, std::vector<bool>& created, HeldFolders& held) {
  created.assign(folders.size(), false);
  if (!o.output_dir) return;
  std::error_code ec;
  std::filesystem::create_directories(*o.output_dir, ec);
  if (ec) print_error(cli::quoted(*o.output_dir) + ": cannot make the folder: " + ec.message());
  if (!reached) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
      bool now = false;
      std::string why;
      if (!make_mirrored_folder(folders[i], now, ec)) {
        print_error(cli::quoted(folders[i].path) + ": cannot make the folder: " + ec.message());
      } else if (!held.hold(folders[i].path, false, why)) {
        print_error(cli::quoted(folders[i].path) + ": " + why);
      }
      created[i] = now;
    }
    return;
  }
  made.add_root(open_output_dir(*o.output_dir), *o.output_dir);
  ReachedFolder parent(made);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const MirroredFolder& f = folders[i];
    std::string why;
    FileIdentity id;
    bool now = false;
    const int in = parent.reach(f.parent + 1, why);
    if (in < 0) {
      print_error(cli::quoted(f.path) + ": cannot make the folder: " + why);
    } else if (!make_mirrored_folder_in(in, f, id, now, ec)) {
      print_error(cli::quoted(f.path) + ": cannot make the folder: " + ec.message());
    }
    created[i] = now;
    made.add(f.parent + 1, f.name, f.path, id);
  }
}

// How a run's files ended, by kind.
RunCounts count_outcomes(const std::vector<FileJob>& jobs, std::size_t skipped) {
  RunCounts c;
  c.skipped = static_cast<std::int64_t>(skipped);
  for (const FileJob& j : jobs) {
    if (j.status == Stopped || j.status < 0) {  // stopped, or not started once the run was
      ++c.stopped;
    } else if (j.status == Ok) {
      ++c.done;
      if (j.removal.removed) ++c.removed;
    } else if (is_damage(j.status)) {
      ++c.damaged;
      if (!j.kept.empty()) ++c.kept;
    } else if (j.status == WrongKey) {
      ++c.wrong_key;
    } else {
      ++c.failed;
    }
  }
  return c;
}

// The last line of a walk: how its files ended, by kind.
std::string summary_line(Work work, const RunCounts& c, bool removing) {
  const auto n = [](std::int64_t v) { return std::to_string(v); };
  const std::string stopped_part =
      (c.stopped > 0 ? ", " + n(c.stopped) + " stopped" : "") +
      (removing ? ", " + n(c.removed) + (c.removed == 1 ? " input" : " inputs") + " removed" : "");
  if (work == Work::Encrypt)
    return n(c.done) + " encrypted, " + n(c.skipped) + " skipped, " + n(c.failed + c.damaged + c.wrong_key) +
           " failed" + stopped_part;
  if (work == Work::Rekey)
    return n(c.done) + " rekeyed, " + n(c.damaged) + " damaged, " + n(c.wrong_key) + " wrong key, " +
           n(c.skipped) + " skipped, " + n(c.failed) + " failed" + stopped_part;
  std::string line =
      n(c.done) + (work == Work::Decrypt ? " restored, " : " verified, ") + n(c.damaged) + " damaged";
  if (work == Work::Decrypt) line += " (" + n(c.kept) + " kept, as named above)";
  return line + ", " + n(c.wrong_key) + " wrong key, " + n(c.skipped) + " skipped, " + n(c.failed) +
         " failed" + stopped_part;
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
  // `tree` and `mirrored` are the walk's folders and those it made under
  // -O, through which its files are reached again.
  FileRun(const Options& o, Work work, std::vector<FileJob>& jobs, std::vector<std::size_t> to_run,
          const TreeFolders& tree, const TreeFolders& mirrored)
      : o_(o),
        work_(work),
        jobs_(jobs),
        to_run_(std::move(to_run)),
        tree_(tree),
        mirrored_(mirrored),
        figures_(jobs.size()) {}

  // The keyed components, one for each file that runs at once, with their
  // share of the processors. False when there is no key, which has been
  // reported.
  bool set_up_components() {
    // A rekey's components hold the new key; the old one opens each container.
    std::optional<std::string> key;
    if (work_ == Work::Rekey) {
      if (!take_rekey_keys(o_, rekey_keys_, &console_)) return false;
      key = rekey_keys_.new_key;
    } else {
      key = take_key(o_, work_ == Work::Encrypt, work_ == Work::Encrypt ? nullptr : &console_);
    }
    if (!key) return false;
    const unsigned processors = quarnel::usable_processors();
    const std::size_t asked = std::min<std::size_t>(
        to_run_.size(), o_.jobs ? static_cast<std::size_t>(*o_.jobs) : default_jobs(processors));
    // Within the open-file limit (raised toward the hard limit where it is
    // lower): each file running at once, and each output that waits.
    const std::size_t besides = kFilesBesides + tree_.roots() + mirrored_.roots();
    const std::size_t wanted = 3 * std::min(kMostWaitingOutputs, to_run_.size()) +
                               kFilesOfARunningFile * asked + besides + kOtherOpenFiles;
    const std::size_t allowed = allow_open_files(wanted);
    const std::size_t room = allowed > besides ? allowed - besides : 0;
    const std::size_t at_once = std::clamp<std::size_t>(room / (kFilesOfARunningFile + 2), 1, asked);
    if (at_once < asked)
      print_note(std::to_string(at_once) + (at_once == 1 ? " file" : " files") + " at once, not " +
                 std::to_string(asked) + ": the open-file limit is " + std::to_string(allowed));
    const std::int32_t threads = threads_per_file(o_.threads, processors, at_once);
    if (work_ != Work::Verify && to_run_.size() > 1) {
      const std::size_t running = kFilesOfARunningFile * at_once;
      batch_ = placement_batch(at_once, room > running ? room - running : 0);
    }
    for (std::size_t k = 0; k < at_once; ++k) {
      components_.push_back(std::make_unique<TQuarnel>());
      set_up(*components_.back(), o_, *key, threads);
      // Each output takes its input's time on its own descriptor, before its
      // sync; a rekeyed container always keeps the old one's.
      components_.back()->KeepModificationTime(o_.keep_times || work_ == Work::Rekey);
    }
    wipe(*key);
    if (work_ == Work::Encrypt || work_ == Work::Rekey) warn_of_weak_key(*components_[0]);
    return true;
  }

  // Runs every file, one component per thread; the first component's on
  // this one. A thread that cannot be started leaves its files to the rest.
  // The interrupt that stopped the run (see StopFilesOnInterrupt), -1 for none.
  int run_all() {
    std::vector<std::uintmax_t> sizes;
    std::uintmax_t total = 0;
    for (const FileJob& j : jobs_) {
      sizes.push_back(j.status < 0 ? j.size : 0);
      total += sizes.back();
    }
    std::vector<TQuarnel*> stoppable;
    for (const auto& q : components_) stoppable.push_back(q.get());
    StopFilesOnInterrupt stop(std::move(stoppable));
    // A bar on a terminal for a run long enough to need one, unless asked
    // otherwise; lines where standard error is no terminal when asked for.
    TerminalProgress::Style style = TerminalProgress::Style::Off;
    if (o_.progress == ProgressMode::Always) {
      style = is_terminal(2) ? TerminalProgress::Style::Bar : TerminalProgress::Style::Lines;
    } else if (o_.progress == ProgressMode::Auto && !o_.quiet && is_terminal(2) &&
               total >= kProgressThreshold) {
      style = TerminalProgress::Style::Bar;
    }
    TerminalProgress bar(sizes, style);
    std::vector<std::string> names;
    for (const FileJob& j : jobs_) names.push_back(j.input);
    JsonProgress json(names, sizes, o_.progress == ProgressMode::Json);
    json_ = &json;
    // Each component's waiting outputs, its input and its output being written.
    make_room_for_open_files(components_.size() * (2 * batch_ + kFilesOfARunningFile) + kOtherOpenFiles);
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
    json_ = nullptr;
    return stop.signal();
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
    TQuarnel old_console_key;  // a rekey's old key in its console form, for a file that needs it
    ReachedFolder input_folder(tree_), output_folder(mirrored_);
    for (std::size_t n; !StopFilesOnInterrupt::requested() && next_.take(from_back, n);) {
      FileJob& j = jobs_[to_run_[n]];
      ReachedNames names;
      if (!reach_walked(to_run_[n], input_folder, output_folder, names)) continue;
      OpenDescriptor named_folder;
      if (finishing() && j.folder < 0) hold_named_input(j, names, named_folder);
      // A walk by paths holds the file itself for its operation.
      HeldInput held;
      // A rekey replaces its input in place: that one is not held.
      if (std::string why; j.walked && j.folder < 0 && work_ != Work::Rekey && !held.hold(j.input, why)) {
        std::string error;
        {
          const ErrorCapture capture(error);
          print_error(cli::quoted(j.input) + ": " + why);
        }
        j.status = CannotOpenInput;
        if (o_.json) write_result(to_run_[n], error);
        continue;
      }
      q.FollowOutputLinks(j.follow_links);
      q.ProgressBar(bar.part(to_run_[n]));
      q.ByteProgress(json_->part(to_run_[n]));
      std::int32_t system_error = 0;
      run_timed(q, to_run_[n], names, old_console_key, system_error);
      held.release();  // read by now, and free to be removed
      q.ProgressBar(nullptr);
      if (finishing() && j.status == Ok) note_reading_end(q, j, names, named_folder);
      names.input.reset();
      q.ByteProgress(nullptr);
      json_->file_ended(to_run_[n]);
      if (j.status == Ok && static_cast<std::size_t>(q.WaitingOutputs()) > waiting.size()) {
        waiting.push_back(to_run_[n]);
        waiting_bytes += j.size;
        if (waiting.size() >= batch_ || waiting_bytes >= kMostWaitingBytes) {
          place_waiting(q, waiting);
          waiting_bytes = 0;
        }
        continue;
      }
      end_file(q, to_run_[n], q.OutputFileName(), work_ == Work::Verify ? system_error : q.SystemError());
    }
    input_folder.forget();
    output_folder.forget();
    place_waiting(q, waiting);
  }

  // What a file reached through the walk's folders gives the component:
  // its input open, and the names by which the component reaches it and
  // its output's folder.
  struct ReachedNames {
    OpenDescriptor input;
    std::string input_name, output_name;
  };

  // Opens a walked file again through the walk's folders, checked against
  // what the walk saw, and its output's folder; false when either was
  // replaced or cannot be reached, which has been reported.
  bool reach(FileJob& j, ReachedFolder& input_folder, ReachedFolder& output_folder, ReachedNames& names) {
    std::string why;
    const int in = input_folder.reach(j.folder, why);
    FileIdentity seen;
    if (in >= 0) names.input = open_walked_file(in, j.leaf, j.identity, seen, why);
    int out = in;
    if (names.input.is_open() && work_ != Work::Verify && j.to_output_dir) {
      out = output_folder.reach(j.out_mirrored + 1, why);
      if (out < 0) why = "its output's folder: " + why;
    }
    if (!names.input.is_open() || out < 0) {
      print_error(cli::quoted(j.input) + ": " + why);
      return false;
    }
    names.input_name = names.input.name();
    j.reached_output_folder = descriptor_name(out) + "/";
    names.output_name = j.shown.empty() ? "" : j.reached_output_folder + std::string(last_component(j.shown));
    return true;
  }

  // Whether outputs are read back or inputs removed once they are placed.
  bool finishing() const { return work_ != Work::Verify && (o_.remove_input || o_.check); }

  // A file named as FILE, for its removal or read-back: why it is never
  // removed (a link, not a regular file, standard input), and otherwise its
  // folder and the file itself held open, so that the operation reads the
  // very file whose state is taken at the end of reading.
  void hold_named_input(FileJob& j, ReachedNames& names, OpenDescriptor& folder) const {
    RemovalState& s = j.removal;
    if (j.input == "-") {
      s.never = "standard input is no file to remove";
      return;
    }
    if (j.stream) {
      s.never = "it is not a regular file";
      return;
    }
    folder = open_folder_of(j.input);
    s.leaf = last_component(j.input);
    FileMoment m;
    if (!folder.is_open() || !identity_of(folder.fd(), s.folder) || !moment_in(folder.fd(), s.leaf, m)) {
      folder.reset();
      return;  // the operation tells why it cannot be read; nothing is removed
    }
    if (m.link) {
      s.never = "it is a symbolic link; neither it nor the file it leads to is removed";
    } else if (!m.regular) {
      s.never = "it is not a regular file";
    } else if (descriptor_walks() && work_ != Work::Rekey && (work_ == Work::Encrypt || !j.shown.empty())) {
      FileIdentity id;
      std::string why;
      names.input = open_walked_file(folder.fd(), s.leaf, m.id, id, why);
      if (!names.input.is_open()) return;
      names.input_name = names.input.name();
      names.output_name = j.output.empty() ? j.shown : j.output;
    }
  }

  // What the input was as its reading ended, and what the operation
  // computed as it wrote, for the output's read-back.
  void note_reading_end(const TQuarnel& q, FileJob& j, const ReachedNames& names,
                        const OpenDescriptor& named_folder) const {
    RemovalState& s = j.removal;
    if (j.folder >= 0) s.leaf = j.leaf;
    if (names.input.is_open()) {
      s.read = moment_of(names.input.fd(), s.at_end);
    } else if (named_folder.is_open()) {
      s.read = moment_in(named_folder.fd(), s.leaf, s.at_end);
    }
    s.plain_crc = static_cast<std::uint32_t>(q.PlainCRC());
    s.cipher_crc = static_cast<std::uint32_t>(q.EncryptedCRC());
    s.plain_size = q.PlainFileSize();
    s.date = q.EncryptionDate();
    // A rekeyed container records the old one's name bytes as they stand.
    const std::string name = o_.name.value_or(last_component(j.input));
    s.recorded_name = work_ == Work::Rekey ? q.StoredName() : j.name_in_utf8 ? name : stored_file_name(name);
  }

  // Puts the placed output of file `j` on the device, reads it back and
  // removes the input, as asked; through the walk's folders for a walked
  // file, else through the folders its names lead to.
  void finish(TQuarnel& q, FileJob& j) const {
    RemovalPlaces at;
    OpenDescriptor input_folder, output_folder;
    std::string why;
    if (j.folder >= 0) {
      input_folder = tree_.reach(j.folder, why);
      output_folder = j.to_output_dir ? mirrored_.reach(j.out_mirrored + 1, why) : tree_.reach(j.folder, why);
    } else if (j.removal.never.empty() || o_.check) {
      input_folder = open_folder_of(j.input);
      FileIdentity now;
      if (input_folder.is_open() && (!identity_of(input_folder.fd(), now) || !(now == j.removal.folder)))
        input_folder.reset();
      output_folder = open_folder_of(j.kept);
    }
    at.input_folder = input_folder.fd();
    at.input_leaf = j.removal.leaf;
    at.output_folder = output_folder.fd();
    at.output_leaf = last_component(j.kept);
    if (removal_built() && j.removal.never.empty() && at.input_folder < 0 && o_.remove_input) {
      j.removal.failed = true;
      print_error(cli::quoted(j.input) +
                  ": its folder cannot be reached again or was replaced; it is kept, " +
                  "and so is its output " + cli::quoted(j.kept));
      return;
    }
    // A container rekeyed into its own folder replaced the old one in
    // place: there is nothing left to remove.
    FileIdentity in_id, out_id;
    const bool in_place = at.input_folder >= 0 && at.output_folder >= 0 && at.input_leaf == at.output_leaf &&
                          identity_of(at.input_folder, in_id) && identity_of(at.output_folder, out_id) &&
                          in_id == out_id;
    // A rekeyed container is read back as an encryption's is: the
    // component holds the new key and what its writing computed.
    finish_output(q, work_ != Work::Decrypt, o_.check && !j.stream, o_.remove_input && !in_place, at,
                  j.removal, j.input, j.kept);
  }

  // A walked file opened again through the walk's folders (see reach), or
  // any other file as it is; false, with the file's status and its JSON
  // line given, when it cannot be reached.
  bool reach_walked(std::size_t i, ReachedFolder& input_folder, ReachedFolder& output_folder,
                    ReachedNames& names) {
    FileJob& j = jobs_[i];
    if (j.folder < 0) return true;
    std::string error;
    bool reached;
    {
      const ErrorCapture capture(error);
      reached = reach(j, input_folder, output_folder, names);
    }
    if (reached) return true;
    j.status = CannotOpenInput;
    if (o_.json) write_result(i, error);
    return false;
  }

  // File `i`'s operation on `q`, and its figures for its JSON line.
  void run_timed(TQuarnel& q, std::size_t i, const ReachedNames& names, TQuarnel& old_console_key,
                 std::int32_t& system_error) {
    FileJob& j = jobs_[i];
    const auto start = std::chrono::steady_clock::now();
    // A container read once (a FIFO, standard input) has no key check to
    // look at first. A rekey's component holds the new key: the old key's
    // console form goes to the rekey as key bytes.
    const bool console = work_ != Work::Encrypt && !j.stream && j.input != "-" &&
                         console_.key_for(work_ == Work::Rekey ? old_console_key : q,
                                          names.input.is_open() ? names.input_name : j.input);
    j.status = run_operation(q, j, names, system_error, console ? &old_console_key : nullptr);
    Figures& f = figures_[i];
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.plain_size = q.PlainFileSize();
    f.key_form = opening_form(q.MatchedKeyForm(), console);
    if (console && work_ != Work::Rekey) console_.restore(q);
    f.salvaged_file = work_ == Work::Decrypt && o_.salvage && !j.stream;
  }

  // A name the component gave back, as the messages name it: through the
  // output's folder under /proc for a walked file, where its folder is.
  static std::string shown_name(const FileJob& j, const std::string& name) {
    const std::string& via = j.reached_output_folder;
    if (via.empty() || name.compare(0, via.size(), via) != 0) return name;
    const std::string shown_folder = j.shown.substr(0, j.shown.size() - last_component(j.shown).size());
    return shown_folder + name.substr(via.size());
  }

  // The pass over the outputs that wait, and the outcome of each of their files.
  void place_waiting(TQuarnel& q, std::vector<std::size_t>& waiting) {
    if (waiting.empty()) return;
    const std::vector<TQuarnel::PlacedOutput> placed = q.PlaceOutputs();
    JsonLines results;  // the pass's files end together: their lines go out in one write
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      FileJob& j = jobs_[waiting[k]];
      // A pass refused (never, as nothing else runs on q) places nothing.
      const TQuarnel::PlacedOutput p =
          k < placed.size() ? placed[k] : TQuarnel::PlacedOutput{"", CannotCreateOutput, 0};
      j.status = p.Result;
      end_file(q, waiting[k], p.Result == Ok ? shown_name(jobs_[waiting[k]], p.Name) : "", p.SystemError,
               &results);
    }
    results.write();
    waiting.clear();
  }

  // Where the file's output was left, and its line (and its JSON line,
  // written at once or added to `results`).
  void end_file(TQuarnel& q, std::size_t i, const std::string& output, std::int32_t system_error,
                JsonLines* results = nullptr) {
    FileJob& j = jobs_[i];
    j.kept = work_ == Work::Verify ? "" : shown_name(j, output);
    if (work_ != Work::Encrypt) note_key_form(j.input, figures_[i].key_form);
    std::string error;
    {
      const ErrorCapture capture(error);
      report(q, j, system_error);
      if (finishing() && j.status == Ok) finish(q, j);
    }
    if (o_.json) write_result(i, error, results);
  }

  // The JSON line of file `i`, which has ended with `error` ("" for none):
  // written, or added to `results` when given.
  void write_result(std::size_t i, const std::string& error, JsonLines* results = nullptr) const {
    const FileJob& j = jobs_[i];
    const Figures& f = figures_[i];
    FileResult r;
    r.file = j.input;
    if (!j.kept.empty()) r.output = j.kept;
    r.status = j.status;
    r.removal_failed = j.removal.failed;
    r.removed = j.removal.removed;
    r.salvaged = o_.salvage && !j.kept.empty();
    r.error = error;
    if (j.status == Ok || (work_ != Work::Encrypt && is_damage(j.status))) r.plain_size = f.plain_size;
    r.seconds = f.seconds;
    r.key_form = key_form_word(f.key_form);
    if (f.salvaged_file) r.holes = j.salvage.Holes;
    if (results != nullptr) {
      results->add(file_result(work_, r));
    } else {
      write_json_line(file_result(work_, r));
    }
  }

  // `console_key`: for a rekey, keyed with the old key's console form when
  // only that opens the container; null otherwise.
  std::int32_t run_operation(TQuarnel& q, FileJob& j, const ReachedNames& names, std::int32_t& system_error,
                             const TQuarnel* console_key) {
    const bool reached = names.input.is_open();
    const std::string& input = reached ? names.input_name : j.input;
    const std::string& output = reached ? names.output_name : j.output;
    switch (work_) {
      case Work::Encrypt:
        q.RecordNamesInUtf8(j.name_in_utf8);
        return q.EncryptFile(input, output, o_.name.value_or(last_component(j.input)));
      case Work::Decrypt:
        if (j.stream) return q.DecryptStreamToFile(*j.stream, output);
        // A container file can be read again past its damage.
        return o_.salvage ? q.SalvageFile(input, output, j.salvage) : q.DecryptFile(input, output);
      case Work::Rekey: {
        // In place also when -O names the container's own folder.
        std::error_code ec;
        const bool in_place = !j.to_output_dir || std::filesystem::equivalent(input, output, ec);
        j.refusal = rekey_refusal(input, reached ? names.input.fd() : -1, in_place, o_);
        if (!j.refusal.empty()) return CannotOpenInput;
        const std::int32_t r =
            console_key != nullptr
                ? q.RekeyFile(input, output, console_key->Key(), rekey_options(o_) | RekeyOldKeyBytes)
                : q.RekeyFile(input, output, rekey_keys_.old_key, rekey_options(o_));
        return r == SameKey ? kUsageError : r;
      }
      case Work::Verify:
        break;
    }
    return verify_container(q, input, system_error);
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
      if (j.stream) {
        print_error(salvage_line(r, q, j.input, j.kept));
      } else {
        print_salvage(r, j.input, j.kept, q.PlainFileSize(), j.salvage);
      }
    } else if (work_ == Work::Decrypt) {
      report_decryption(r, q, j.input, j.shown, o_.output.has_value(), j.kept, system_error);
    } else if (work_ == Work::Rekey) {
      report_rekey(j, system_error);
    } else if (r != Ok) {
      print_error(job_failure_message(r, j.input, j.output, system_error));
    } else if (jobs_.size() > 1) {
      print_note("encrypted " + cli::quoted(j.input) + " into " + cli::quoted(j.output));
    }
  }

  // The line of a rekeyed container. Whatever failed left it as it was.
  static void report_rekey(const FileJob& j, std::int32_t system_error) {
    const int r = j.status;
    if (r == Ok) {
      print_note("rekeyed " + cli::quoted(j.input) + (j.to_output_dir ? " into " + cli::quoted(j.kept) : ""));
    } else if (!j.refusal.empty()) {
      print_error(cli::quoted(j.input) + ": not rekeyed: " + j.refusal);
    } else if (r == kUsageError) {
      print_error(cli::quoted(j.input) +
                  ": not rekeyed: the new key keys the cipher as the form of the old key that opens it");
    } else {
      print_error(failure_message(r, j.input, j.shown, static_cast<std::int64_t>(j.size), system_error) +
                  "; not rekeyed");
    }
  }

  // Files the tool has open besides those of the run's files.
  static constexpr std::size_t kOtherOpenFiles = 64;
  // What a running file keeps open: the tool's own of its input, its
  // folder and its output's folder, and the component's input, output and
  // the output's folder.
  static constexpr std::size_t kFilesOfARunningFile = 6;

  const Options& o_;
  const Work work_;
  std::vector<FileJob>& jobs_;
  const std::vector<std::size_t> to_run_;
  const TreeFolders& tree_;
  const TreeFolders& mirrored_;
  std::vector<std::unique_ptr<TQuarnel>> components_;
  ConsoleKeyForm console_;  // of a decryption's key typed at a Windows console
  std::size_t batch_ = 1;   // the outputs that wait for one pass on each component
  TakenFromBothEnds next_{to_run_.size()};
  // What each file's operation gave, for its JSON line: taken as it ends,
  // for the component goes on to other files before the output is placed.
  struct Figures {
    std::int64_t plain_size = 0;
    double seconds = 0;
    OpeningForm key_form = OpeningForm::None;
    bool salvaged_file = false;  // SalvageFile ran: the holes are told
  };
  std::vector<Figures> figures_;
  JsonProgress* json_ = nullptr;  // while run_all runs
  RekeyKeys rekey_keys_;          // rekey's old and new key, wiped when the run ends
};

// The JSON lines of the files a walk passed over and of those refused
// before any ran; the lines for -v of the files passed over without one.
void tell_files_not_run(const Options& o, Work work, const Walk& walk, const std::vector<FileJob>& jobs) {
  for (const PassedOver& p : walk.passed_over) {
    if (o.verbose && !p.told) print_note("skipped " + cli::quoted(p.path) + ": " + p.reason);
    if (o.json) write_json_line(skipped_result(p.path, p.reason));
  }
  if (!o.json) return;
  for (const FileJob& j : jobs) {
    if (j.status < 0) continue;
    FileResult r;
    r.file = j.input;
    r.status = j.status;
    r.same_output = j.same_output;
    r.error = j.error.empty() ? quarnel::result_message(j.status) : j.error;
    write_json_line(file_result(work, r));
  }
}

}  // namespace

int run_files(const Options& o, Work work) {
  if (const std::size_t allowed = allow_open_files(kLeastOpenFiles); allowed < kLeastOpenFiles) {
    print_error("the open-file limit is " + std::to_string(allowed) + "; the tool needs at least " +
                std::to_string(kLeastOpenFiles) + " files open at once");
    return CannotCreateOutput;
  }
  if (!output_dir_usable(o)) return kUsageError;
  const auto walk = walk_files(o.files, o.output_dir,
                               work == Work::Encrypt ? WalkPicks::Plain : WalkPicks::Containers, o.recursive);
  if (!walk) return kUsageError;
  auto planned = plan_files(o, work, walk->files, walk->listed);
  if (!planned) return kUsageError;
  std::vector<FileJob>& jobs = *planned;
  int interrupt = -1;
  bool folders_failed = false;
  if (std::vector<std::size_t> to_run = files_to_run(jobs); !to_run.empty()) {
    TreeFolders mirrored;
    std::vector<bool> made_now;
    HeldFolders held;  // the mirrored folders of a walk by paths
    FileRun run(o, work, jobs, std::move(to_run), walk->tree, mirrored);
    if (!run.set_up_components()) return kUsageError;  // before any line on standard output
    tell_files_not_run(o, work, *walk, jobs);
    const bool reached = walk->tree.size() > 0;
    if (work != Work::Verify) make_output_folders(o, walk->folders, reached, mirrored, made_now, held);
    interrupt = run.run_all();
    // Their files written, the folders take their final bits, even those
    // of a run an interrupt ended.
    if (!finish_mirrored_folders(walk->folders, made_now, reached, mirrored)) folders_failed = true;
  } else {
    tell_files_not_run(o, work, *walk, jobs);
  }
  const RunCounts counts = count_outcomes(jobs, walk->skipped);
  if (o.recursive || interrupt >= 0) print_note(summary_line(work, counts, o.remove_input));
  int status = Ok;
  for (const FileJob& j : jobs) {
    // A removal that failed left a sound output, and still fails the file.
    if (j.status != Ok || j.removal.failed) {
      status = j.status != Ok ? j.status : CannotCreateOutput;
      break;
    }
  }
  // Every file done, but a folder left without the bits it should have.
  if (status == Ok && folders_failed) status = CannotCreateOutput;
  if (o.json) write_json_line(summary_result(work, counts, status));
  if (interrupt >= 0) end_as_signalled(interrupt);
  if (!o.json) return status;
  return json_exit_status(status);
}

}  // namespace quarnel::cli
