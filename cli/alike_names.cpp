#include "cli/alike_names.h"

#include <quarnel/file_names.h>

#include <string>
#include <unordered_map>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/shown_name.h"

namespace quarnel::cli {
namespace {

[[maybe_unused]] std::string folder_of(const std::string& path) {
  return path.substr(0, path.size() - last_component(path).size());
}

// A recorded name that reads as it stands: UTF-8 (an ASCII name too).
[[maybe_unused]] bool reads_as_utf8(const std::string& stored) {
  return quarnel::local_file_name(stored) == stored;
}

}  // namespace

void record_alike_names_apart(std::vector<FileJob>& jobs) {
#ifndef _WIN32
  // By the output's folder and the bytes the name would record: the files
  // still to run there, the first of each.
  std::unordered_map<std::string, std::vector<std::size_t>> recorded;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const FileJob& j = jobs[i];
    if (j.status >= 0 || j.shown.empty()) continue;
    const std::string name(last_component(j.input));
    recorded[folder_of(j.shown) + '\0' + quarnel::stored_file_name(name)].push_back(i);
  }
  for (auto& [key, group] : recorded) {
    if (group.size() < 2) continue;
    for (const std::size_t i : group) {
      const std::string name(last_component(jobs[i].input));
      if (quarnel::stored_file_name(name) == name) continue;  // recorded as it stands already
      for (const std::size_t k : group) {
        const std::string other(last_component(jobs[k].input));
        if (other == name) continue;
        jobs[i].name_in_utf8 = true;
        print_warning(cli::quoted(jobs[i].input) +
                      " records its name in UTF-8: in Windows-1252, as names are "
                      "recorded, it is the name of " +
                      cli::quoted(jobs[k].input) + ", and both would restore alike");
        break;
      }
    }
  }
#else
  (void)jobs;
#endif
}

void restore_alike_names_apart(std::vector<FileJob>& jobs) {
#ifndef _WIN32
  std::unordered_map<std::string, std::vector<std::size_t>> restored;  // by the output
  for (std::size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].status < 0 && jobs[i].restores_stored_name && !jobs[i].shown.empty())
      restored[jobs[i].shown].push_back(i);
  for (auto& [shown, group] : restored) {
    if (group.size() < 2) continue;
    std::size_t utf8 = group.size();
    for (std::size_t k = 0; k < group.size() && utf8 == group.size(); ++k)
      if (reads_as_utf8(jobs[group[k]].stored)) utf8 = k;
    if (utf8 == group.size()) continue;  // none of them: they are alike, and the later ones refused
    for (const std::size_t i : group) {
      FileJob& j = jobs[i];
      if (reads_as_utf8(j.stored)) continue;
      const std::string bytes(last_component(j.stored));
      const auto cut = bytes.find_last_of('\\');
      const std::string leaf = cut == std::string::npos ? bytes : bytes.substr(cut + 1);
      if (leaf.empty() || leaf == "." || leaf == "..") continue;
      const std::string own = folder_of(j.shown) + leaf;
      print_warning(cli::quoted(j.input) +
                    " records a name that is not UTF-8; read as Windows-1252 it restores as " +
                    cli::quoted(j.shown) + ", as " + cli::quoted(jobs[group[utf8]].input) +
                    " does, so it restores under its bytes as they stand, " + cli::quoted(own));
      j.shown = own;
      j.output = own;
    }
  }
#else
  (void)jobs;
#endif
}

}  // namespace quarnel::cli
