#include "cli/shared_outputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "cli/shown_name.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

// The same folder under any of its names; "" when `p` is no folder that
// can be looked at.
std::string folder_identity(const fs::path& p) {
#ifdef _WIN32
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return "";
  const fs::path c = fs::canonical(p, ec);
  return ec ? "" : c.generic_string();
#else
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
#endif
}

std::string file_identity(const fs::path& p) {
#ifdef _WIN32
  std::error_code ec;
  const fs::path c = fs::canonical(p, ec);
  return ec ? "" : c.generic_string();
#else
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
#endif
}

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Where an output's folder is to the file system: the nearest folder on
// its path that exists, and the names of those below it still to be made.
struct Anchor {
  std::string existing;  // that folder, as named
  std::string identity;
  std::vector<std::string> below;  // outermost first
};

// The anchors of output folders, each folder looked up once however many
// outputs and folders below it name it.
class Anchors {
 public:
  const Anchor& of(const std::string& folder) {
    std::string at = folder;
    while (at.size() > 1 && is_separator(at.back())) at.pop_back();
    return of_path(fs::path(at.empty() ? "." : at));
  }

 private:
  const Anchor& of_path(const fs::path& p) {
    const auto [at, fresh] = known_.try_emplace(p.string());
    if (!fresh) return at->second;
    Anchor& a = at->second;  // stays where it is while others are added
    a.identity = folder_identity(p);
    if (a.identity.empty() && p != p.root_path() && p != ".") {
      const fs::path parent = p.parent_path();
      a = of_path(parent.empty() ? fs::path(".") : parent);
      a.below.push_back(p.filename().string());
      return a;
    }
    // A path none of whose folders can be looked at stands for itself.
    // Built a character at a time: GCC 12 at -O3 warns falsely
    // (-Wrestrict) on "?" + a string, and on assigning "?" here.
    if (a.identity.empty()) {
      a.identity.push_back('?');
      a.identity += fs::absolute(p).lexically_normal().generic_string();
    }
    a.existing = p.string();
    return a;
  }

  std::unordered_map<std::string, Anchor> known_;  // by the folder as named
};

// An output as the anchor's file system would find it, folding as
// `folding` says.
std::string output_key(const Anchor& a, const std::string& leaf, NameFolding folding) {
  std::string key = a.identity;
  key += '\0';
  for (const std::string& name : a.below) key.append(folded_name(name, folding)).append("/");
  return key.append(folded_name(leaf, folding));
}

std::string what_is_ignored(const std::optional<NameFolding>& f) {
  if (!f) return "whose file system may ignore case and normalisation (it could not be asked)";
  if (f->case_folded && f->normalised) return "whose file system ignores case and Unicode normalisation";
  return f->case_folded ? "whose file system ignores case"
                        : "whose file system ignores Unicode normalisation";
}

// One output of the plan, where it is.
struct PlacedOutput {
  std::size_t job;
  const Anchor* anchor;
  std::string leaf;
  std::string exact;
};

}  // namespace

SharedOutputs find_shared_outputs(const std::vector<FileJob>& jobs, const FoldingProbe& probe) {
  Anchors anchors;
  std::vector<PlacedOutput> placed;
  placed.reserve(jobs.size());
  // Grouped first by the widest folding, which needs no look-up: names
  // that no file system would take for one are never probed.
  std::unordered_map<std::string, std::vector<std::size_t>> widest;
  widest.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const FileJob& j = jobs[i];
    if (j.status >= 0 || j.shown.empty()) continue;
    std::size_t cut = j.shown.size();
    while (cut > 0 && !is_separator(j.shown[cut - 1])) --cut;
    const std::string folder = j.shown.substr(0, cut);
    PlacedOutput p{i, &anchors.of(folder), j.shown.substr(cut), ""};
    p.exact = output_key(*p.anchor, p.leaf, kFoldsNothing);
    widest[output_key(*p.anchor, p.leaf, kFoldsEverything)].push_back(placed.size());
    placed.push_back(std::move(p));
  }

  SharedOutputs found;
  std::unordered_map<std::string, std::optional<NameFolding>> asked;  // by the anchor's identity
  for (const auto& [key, group] : widest) {
    if (group.size() < 2) continue;
    const Anchor& a = *placed[group[0]].anchor;  // the whole group's nearest folder
    const bool all_alike = std::all_of(
        group.begin(), group.end(), [&](std::size_t k) { return placed[k].exact == placed[group[0]].exact; });
    std::optional<NameFolding> folding = kFoldsNothing;
    if (!all_alike) {
      auto [at, fresh] = asked.try_emplace(a.identity);
      if (fresh) at->second = probe(a.existing);
      folding = at->second;
    }
    std::unordered_map<std::string, std::size_t> firsts;  // by the key under this folding
    for (const std::size_t k : group) {
      const PlacedOutput& p = placed[k];
      const auto [first, fresh] =
          firsts.try_emplace(output_key(*p.anchor, p.leaf, folding.value_or(kFoldsEverything)), k);
      if (!fresh)
        found.refused.push_back(
            {p.job, placed[first->second].job, p.exact != placed[first->second].exact, folding});
    }
  }

  std::sort(found.refused.begin(), found.refused.end(),
            [](const SharedOutput& x, const SharedOutput& y) { return x.later < y.later; });
  found.folders_probed = asked.size();
  return found;
}

std::string same_file_key(const std::string& path) {
  return file_identity(fs::path(path));
}

std::string shared_output_line(const std::vector<FileJob>& jobs, const SharedOutput& s) {
  const FileJob& j = jobs[s.later];
  const FileJob& first = jobs[s.first];
  // A rekey in place: both names are one container, rekeyed under the first.
  if (j.output == j.input && first.output == first.input)
    return cli::quoted(j.input) + ": not done: it is " + cli::quoted(first.input) + ", which comes first";
  if (!s.folded)
    return cli::quoted(j.input) + ": not done: its output " + cli::quoted(j.shown) + " is also that of " +
           cli::quoted(first.input) + ", which comes first";
  return cli::quoted(j.input) + ": not done: its output " + cli::quoted(j.shown) + " is " +
         cli::quoted(first.shown) + " of " + cli::quoted(first.input) + ", which comes first, in a folder " +
         what_is_ignored(s.folding);
}

}  // namespace quarnel::cli
