#include "cli/file_plan.h"

#include <quarnel/container_info.h>
#include <quarnel/quarnel.h>
#include <quarnel/result.h>
#include <quarnel/system.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_map>

#include "cli/alike_names.h"
#include "cli/commands.h"
#include "cli/fold_probe.h"
#include "cli/messages.h"
#include "cli/outcomes.h"
#include "cli/shared_outputs.h"
#include "cli/support/files.h"
#include "cli/thread_share.h"

namespace quarnel::cli {
namespace {

// The same file under any spelling, for telling whether two names of one
// command meet; a name that cannot be resolved stands for itself.
std::string resolved(const std::string& name) {
  std::error_code ec;
  const auto p = std::filesystem::weakly_canonical(std::filesystem::path(name), ec);
  return ec ? std::filesystem::absolute(name, ec).lexically_normal().generic_string() : p.generic_string();
}

// Names resolved for telling whether two names of one command meet. A
// name that is no link needs only its folder resolved, once for all the
// files in it: a walk of thousands of files then costs no look-up each.
class NameResolver {
 public:
  std::string operator()(const std::string& name, bool no_link) {
    if (!no_link) return resolved(name);
    // A walk's names come folder by folder: the last folder is kept at hand.
    const std::size_t leaf = name.size() - last_component(name).size();
    if (leaf != folder_.size() || name.compare(0, leaf, folder_) != 0) {
      folder_ = name.substr(0, leaf);
      auto [at, fresh] = folders_.try_emplace(folder_);
      if (fresh) {
        at->second = resolved(folder_.empty() ? "." : folder_);
        while (at->second.size() > 1 && at->second.back() == '/') at->second.pop_back();
        at->second += "/";
      }
      resolved_folder_ = at->second;
    }
    std::string out;
    out.reserve(resolved_folder_.size() + name.size() - leaf);
    return out.append(resolved_folder_).append(name, leaf);
  }

 private:
  std::unordered_map<std::string, std::string> folders_;  // resolved, each ending in "/"
  std::string folder_, resolved_folder_;                  // the last one
};

// A container named as FILE whose bytes come once (a FIFO, say): its
// header is read now for the stored name, and handed to the decryption
// again. False when it cannot be opened, which is reported in `j`.
bool preread_stream(FileJob& j) {
  j.stream = std::make_shared<PrereadContainer>(j.input);
  if (j.stream->opened()) return true;
  print_error(result_message(CannotOpenInput, j.input, "", j.stream->open_error()));
  j.status = CannotOpenInput;
  return false;
}

// An encryption's output: -o, else the proposed name beside the input or
// in `dir`. A proposed name that is the input itself is refused.
void plan_encryption(const Options& o, const std::string& dir, FileJob& j) {
  const std::string& file = j.input;
  const std::string proposed = default_container_name(file);
  j.output = o.output ? *o.output : !dir.empty() ? dir + last_component(proposed) : proposed;
  j.shown = j.output;
  if (!o.output && !j.walked && resolved(j.output) == resolved(file)) {
    print_error(cli::quoted(file) +
                ": the proposed output name is the input itself; name another with -o or -O");
    j.status = kUsageError;
  }
}

// A decryption's output: -o, else the stored name restored beside the
// container, in `dir`, or (for a container that comes once) in the current
// folder. A container with no usable name to restore under in `dir` is
// refused without the key, with the reason.
void plan_decryption(const Options& o, const WalkedFile& in, TQuarnel& scratch, FileJob& j) {
  const std::string& file = j.input;
  const std::string& dir = in.out_folder;
  const std::string stored = o.output         ? ""
                             : j.stream       ? j.stream->stored_name()
                             : in.stored_name ? *in.stored_name
                                              : scratch.OriginalFileName(file);
  const std::string derived = o.output ? ""
                                       : quarnel::restored_file_name(!dir.empty() ? dir
                                                                     : j.stream   ? ""
                                                                                  : file,
                                                                     stored);
  j.output = o.output ? *o.output : !dir.empty() || j.stream ? derived : "";
  j.shown = o.output ? *o.output : derived;
  j.stored = stored;
  j.restores_stored_name = !o.output && !derived.empty();
  if (!o.output && !derived.empty() && derived == file) {
    // Restored beside itself under the name it records: never in its own place.
    print_error(cli::quoted(file) +
                " records its own name, so it would be restored onto itself; name the "
                "output with -o or -O");
    j.status = CannotCreateOutput;
    return;
  }
  if (j.stream && derived.empty()) {
    // What the decryption says of a header that is not all there.
    j.output.clear();
  } else if (!dir.empty() && derived.empty()) {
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

// Whether something has the output's name, where that is told without a
// look-up: nothing is refused with --force or for no output, and nothing
// has a name in a folder of -O that is not there yet. For an output beside
// a walked file that the walk could open (its folder lets its names be
// looked up), the walk's listing of the folder tells, where it can.
std::optional<bool> output_taken_known(const Options& o, const WalkedFile& in, const FileJob& j,
                                       bool no_output_folder, const std::vector<ListedNames>& listed) {
  if (o.force || j.shown.empty() || no_output_folder) return false;
  if (!o.output && in.listed >= 0 && in.size >= 0)
    return listed[static_cast<std::size_t>(in.listed)].taken(j.shown);
  return std::nullopt;
}

// What the plan looks up of one file: its size (0 when it cannot be told;
// a walk has seen it already) and whether something has its output's name
// (only without --force), unless `known`. No message: it runs for many
// files at once.
struct LookedUp {
  std::uintmax_t size = 0;
  bool output_taken = false;
};
LookedUp look_up(const Options& o, const WalkedFile& in, const FileJob& j, std::optional<bool> known) {
  LookedUp l;
  if (in.size >= 0) {
    l.size = static_cast<std::uintmax_t>(in.size);
  } else {
    std::error_code ec;
    l.size = std::filesystem::file_size(j.input, ec);
    if (ec) l.size = 0;
  }
  l.output_taken = known ? *known : support::output_name_taken(j.shown, o.output.has_value());
  return l;
}

// For each planned file, whether its output goes into a folder of -O that
// is not there yet, which then holds no name to look up. Each such folder is
// looked at once, however many files go there. POSIX only: on Windows a
// device name such as NUL stands in any folder, even one that is not there.
std::vector<char> outputs_in_missing_folders(const Options& o, const std::vector<WalkedFile>& walked,
                                             const std::vector<char>& to_check) {
  std::vector<char> missing(walked.size(), 0);
#ifndef _WIN32
  if (o.force || o.output) return missing;
  std::map<std::string, bool> folders;  // absent or not
  for (std::size_t i = 0; i < walked.size(); ++i) {
    if (!to_check[i] || !walked[i].walked || walked[i].out_folder.empty()) continue;
    auto [at, fresh] = folders.try_emplace(walked[i].out_folder, false);
    if (fresh) {
      std::error_code ec;
      at->second = std::filesystem::status(at->first, ec).type() == std::filesystem::file_type::not_found;
    }
    missing[i] = at->second ? 1 : 0;
  }
#else
  (void)o;
  (void)walked;
  (void)to_check;
#endif
  return missing;
}

// The refusals of one planned file that concern its output: -o that is
// the input itself, an output that exists without --force. Also its size.
void check_output(const Options& o, FileJob& j, const LookedUp& l) {
  const std::string& file = j.input;
  j.follow_links = o.output.has_value();
  std::error_code ec;
  if (j.status < 0 && o.output && std::filesystem::equivalent(*o.output, file, ec)) {
    print_error(cli::quoted(*o.output) + " is the input itself; name another output");
    j.status = CannotCreateOutput;
  }
  j.size = l.size;
  if (j.status < 0 && l.output_taken) j.status = refuse_existing(j.shown);
}

// One file of the plan, but for what check_output looks at; `to_check`
// when that is still to come.
FileJob plan_file(const Options& o, Work work, const WalkedFile& in, TQuarnel& scratch, bool& to_check) {
  FileJob j;
  j.input = in.input;
  j.walked = in.walked;
  j.folder = in.folder;
  j.leaf = in.leaf;
  j.identity = in.identity;
  j.out_mirrored = in.out_mirrored;
  j.to_output_dir = !in.out_folder.empty();
  to_check = false;
  if (in.status >= 0) {
    j.status = in.status;  // already reported
    return j;
  }
  // Restored in DIR, or else in the current folder, for a pipe has none. A
  // walk took regular files only, so only a FILE named as such is looked at.
  if (work == Work::Decrypt && !o.output && !in.walked && !stream_kind(j.input).empty() && !preread_stream(j))
    return j;
  if (work == Work::Encrypt) {
    plan_encryption(o, in.out_folder, j);  // "" for beside the input
  } else if (work == Work::Decrypt) {
    plan_decryption(o, in, scratch, j);
  } else if (work == Work::Rekey) {
    // In its own place, or under its own name in -O's folder.
    j.output = in.out_folder.empty() ? j.input : in.out_folder + last_component(j.input);
    j.shown = j.output;
    if (in.out_folder.empty()) {
      // Replacing itself is what it is for: no output name to look up.
      j.size = look_up(o, in, j, false).size;
      return j;
    }
  }  // a verification writes nothing
  to_check = true;
  return j;
}

// An output that would replace a file still to be read: false when one
// does, which has been reported.
bool outputs_spare_inputs(const std::vector<FileJob>& jobs) {
  std::unordered_map<std::string, std::size_t> inputs;
  inputs.reserve(jobs.size());
  NameResolver resolve;
  for (std::size_t i = 0; i < jobs.size(); ++i) inputs.emplace(resolve(jobs[i].input, jobs[i].walked), i);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].status >= 0 || jobs[i].shown.empty()) continue;
    const std::string out = resolve(jobs[i].shown, jobs[i].walked);
    if (const auto met = inputs.find(out); met != inputs.end() && met->second != i) {
      print_error("the output " + cli::quoted(jobs[i].shown) + " of " + cli::quoted(jobs[i].input) +
                  " is another FILE of this command");
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<FileJob>> plan_files(const Options& o, Work work,
                                               const std::vector<WalkedFile>& walked,
                                               const std::vector<ListedNames>& listed) {
  std::vector<FileJob> jobs;
  jobs.reserve(walked.size());
  std::vector<char> to_check(walked.size(), 0);
  TQuarnel scratch;  // reads stored names; no key needed
  for (std::size_t i = 0; i < walked.size(); ++i) {
    bool check = false;
    std::string error;
    {
      const ErrorCapture capture(error);
      jobs.push_back(plan_file(o, work, walked[i], scratch, check));
    }
    jobs.back().error = std::move(error);
    to_check[i] = check ? 1 : 0;
  }
  if (work == Work::Encrypt && !o.name && !o.output) record_alike_names_apart(jobs);
  if (work == Work::Decrypt) restore_alike_names_apart(jobs);
  // Looked up on several threads, a system call or two for each file that
  // needs one; the refusals are then told in the files' order.
  const std::vector<char> no_output_folder = outputs_in_missing_folders(o, walked, to_check);
  std::vector<LookedUp> looked_up(jobs.size());
  std::vector<std::optional<bool>> known(jobs.size());
  std::vector<std::size_t> to_look_up;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!to_check[i]) continue;
    known[i] = output_taken_known(o, walked[i], jobs[i], no_output_folder[i] != 0, listed);
    if (walked[i].size >= 0 && known[i]) {
      looked_up[i] = look_up(o, walked[i], jobs[i], known[i]);  // no system call
    } else {
      to_look_up.push_back(i);
    }
  }
  on_several_threads(to_look_up.size(), [&](std::size_t k) {
    const std::size_t i = to_look_up[k];
    looked_up[i] = look_up(o, walked[i], jobs[i], known[i]);
  });
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (to_check[i]) {
      const ErrorCapture capture(jobs[i].error);
      check_output(o, jobs[i], looked_up[i]);
    }
  for (const SharedOutput& s : find_shared_outputs(jobs, probe_name_folding).refused) {
    FileJob& j = jobs[s.later];
    const ErrorCapture capture(j.error);
    print_error(shared_output_line(jobs, s));
    j.status = kCannotCreate;
    j.same_output = true;
  }
  if (!outputs_spare_inputs(jobs)) return std::nullopt;
  return jobs;
}

}  // namespace quarnel::cli
