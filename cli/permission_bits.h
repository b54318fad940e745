// Permission bits as this system has them: the bits and group of the
// folders a walk mirrors under -O, and the words for a file system that
// sets none.
//
// A mirrored folder is made private and writable by its owner, so that its
// files can be written whatever its source's bits (a 0555 folder), and takes
// its final bits only once they are: as `cp -r` and tar do. Its group
// follows the rule of the files: the source folder's group where the owner
// may give it that group, otherwise no group bits at all, so that the group
// of a setgid -O folder never reads what only the source's group could.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/tree_access.h"
#include "cli/walk.h"

namespace quarnel::cli {

// The bits a mirrored folder is made with while it is filled.
inline constexpr unsigned kFillingFolderMode = 0700;

// Notes in `folder` the permission bits and the group of its source, the
// folder open as `source` (-1: the folder `path`).
void note_source_folder(int source, const std::string& path, MirroredFolder& folder);

// Gives each of `folders` that this run made (`made[i]`) its final bits,
// the deepest first: its source's bits less the umask, with the source's
// group or without group bits, and the setgid bit it inherited only with the
// source's group. `tree` holds them as made (see make_output_folders) when
// `reached`; otherwise they are reached by their paths. A folder that cannot
// be given them is told in one line (the files in it are written already),
// and the result is false.
bool finish_mirrored_folders(const std::vector<MirroredFolder>& folders, const std::vector<bool>& made,
                             bool reached, const TreeFolders& tree);

// Whether an output that could not be made (CannotCreateOutput) failed for
// its file system's own permission bits (`system_error` as
// TQuarnel::SystemError gives it; see TQuarnel::AcceptFileSystemModes).
bool modes_refused(std::int32_t system_error);

}  // namespace quarnel::cli
