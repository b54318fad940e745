// The walk of -r: every file under the folders among a command's FILEs, in
// a stable order, with the folder its output goes to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/held_folders.h"
#include "cli/listed_names.h"
#include "cli/tree_access.h"

namespace quarnel::cli {

// One input of a command and the folder its output goes to.
struct WalkedFile {
  std::string input;
  // The output's folder, ending in "/"; "" for the input's own folder (or
  // -o). A walk mirrors the folder's layout under -O DIR.
  std::string out_folder;
  // -1 to run; otherwise the status of a failure already reported (a folder
  // that could not be read), kept at its place in the walk order.
  int status = -1;
  // Found by a walk, which takes no link: the name itself is no link, and
  // neither is its output's.
  bool walked = false;
  // The walk's listing of the file's folder in Walk::listed, where it tells
  // whether a name there is taken; -1 for none.
  int listed = -1;
  // What the walk saw when it read the file's signature, so that the plan
  // need not look again: its size (-1 when it was not opened), and for a
  // walk of containers the name its header records (none when the header
  // is not whole up to the end of the name).
  std::int64_t size = -1;
  std::optional<std::string> stored_name{};
  // Where a walk reached through descriptors finds the file again: its
  // folder in Walk::tree, its name there and what it was when the walk
  // opened it; and its output's folder in Walk::mirrored (-1: beside it).
  int folder = -1;
  std::string leaf{};
  FileIdentity identity{};
  int out_mirrored = -1;
};

// A folder the walk creates under -O DIR, with the permission bits and the
// group of the folder it mirrors (see permission_bits.h).
struct MirroredFolder {
  std::string path;
  unsigned mode = 0700;
  std::int64_t group = -1;  // the source folder's group; -1 when not known
  // Its place under -O: the mirrored folder it is in (-1: DIR itself), and
  // its name there.
  int parent = -1;
  std::string name{};
};

enum class WalkPicks { Plain, Containers };

// A file a walk passed over, and why; `told` when its line has been given.
struct PassedOver {
  std::string path;
  std::string reason;
  bool told = false;
};

struct Walk {
  std::vector<WalkedFile> files;
  std::vector<MirroredFolder> folders;  // parents first
  std::size_t skipped = 0;              // links, and files the command does not take
  std::vector<ListedNames> listed;      // of folders whose outputs go beside their files
  TreeFolders tree;                     // the walked folders, their roots held open (descriptor walks)
  std::vector<PassedOver> passed_over;  // the skipped files, in the walk's order
  HeldFolders held;                     // the walked folders of a walk by paths, for the command
};

// The inputs of a command. With `recursive`, expands each FILE that is a
// folder, depth first, each folder's entries in byte order of their names;
// without it a folder is a failure of its own, with a hint to use -r. A walk of decrypt or verify
// (`Containers`) takes the files that begin with the container signature, one of encrypt
// (`Plain`) every other file; a FILE named on the command line is always
// taken. Links are not followed: each is named in a line and skipped. A
// folder that cannot be read is reported with the system's reason, and the
// walk goes on. `output_dir` is -O's folder, or none. Nothing on a usage
// error (a folder that holds `output_dir`), which has been reported.
std::optional<Walk> walk_files(const std::vector<std::string>& files,
                               const std::optional<std::string>& output_dir, WalkPicks picks, bool recursive);

// Makes the folder (its parent exists), private and writable by its owner
// while it is filled; true also when it is there already, and then
// `created` is false.
bool make_mirrored_folder(const MirroredFolder& folder, bool& created, std::error_code& ec);
// The same in the open folder `in` (the folder's parent), following no
// link; `made` is what it is then.
bool make_mirrored_folder_in(int in, const MirroredFolder& folder, FileIdentity& made, bool& created,
                             std::error_code& ec);
// -O's folder, held open (a link to it is followed, as for any name the
// caller gives); not open when it cannot be opened.
OpenDescriptor open_output_dir(const std::string& dir);

}  // namespace quarnel::cli
