// Files of one command whose outputs are one file: the same name, or names
// that the output folder's file system takes for one (case, Unicode
// normalisation). The first in the command's order is done; each later one
// is refused, naming the first, and everything else runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/file_plan.h"
#include "cli/name_folding.h"

namespace quarnel::cli {

// What the file system of an existing folder ignores in names; none when
// it cannot be asked (such a folder is taken to ignore case and
// normalisation both). probe_name_folding, or a stand-in.
using FoldingProbe = std::function<std::optional<NameFolding>(const std::string& folder)>;

// A file still to run whose output is that of an earlier one still to run,
// which comes first: the later is refused (status 73), the first is done.
struct SharedOutput {
  std::size_t later, first;            // in the plan's files
  bool folded;                         // the names differ, and fold together
  std::optional<NameFolding> folding;  // of that folder; none when it could not be asked
};
struct SharedOutputs {
  std::vector<SharedOutput> refused;  // in the files' order
  std::size_t folders_probed = 0;
};

// The files whose outputs are an earlier file's. Outputs are compared in
// the nearest folder on their path that exists (their own folder, or under
// -O the nearest one above the folders still to be made): names and folder
// names below it fold as that folder's file system folds them. Only names
// that fold together and differ are looked at on the file system, each
// such folder once.
SharedOutputs find_shared_outputs(const std::vector<FileJob>& jobs, const FoldingProbe& probe);

// The same file under any of its names (its device and inode on POSIX);
// "" when it cannot be looked at.
std::string same_file_key(const std::string& path);

// The line of a refused file, naming the first.
std::string shared_output_line(const std::vector<FileJob>& jobs, const SharedOutput& s);

}  // namespace quarnel::cli
