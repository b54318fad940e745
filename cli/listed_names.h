// The names of a folder as the walk listed them, for telling without a
// look-up for each file whether an output's name is taken.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quarnel::cli {

// A folder's entries and what each one itself is (a link is not followed),
// in byte order of their names; an entry gone meanwhile is `not_found`.
// Fills `ec` when the folder cannot be read. On POSIX straight from the
// system's listing, a thousand entries in a fraction of the time
// std::filesystem takes (it makes and parses a path for each entry);
// list_folder_portably is the same listing through std::filesystem.
using FolderEntries = std::vector<std::pair<std::string, std::filesystem::file_status>>;
FolderEntries list_folder(const std::string& folder, std::error_code& ec);
// The same of the folder open as `folder` (POSIX), which stays open.
FolderEntries list_open_folder(int folder, std::error_code& ec);
FolderEntries list_folder_portably(const std::string& folder, std::error_code& ec);

// Whether the file system of `folder` tells names apart byte by byte, so
// that a name missing from its listing is surely not there: ext4, btrfs
// and tmpfs, in a folder that does not fold case (Linux). Not on file
// systems where names that differ may meet (FAT, a network share, macOS,
// Windows), nor where that cannot be told.
bool names_match_exactly(const std::string& folder);

class ListedNames {
 public:
  // The listing `entries` of `folder` (ending in "/").
  ListedNames(std::string folder, const FolderEntries& entries);

  // What output_name_taken(name, false) would say of `name`, the folder
  // followed by one name: whether an entry other than a folder has it.
  // None for a name in another folder, which the listing cannot tell.
  std::optional<bool> taken(const std::string& name) const;

 private:
  std::string folder_;
  std::vector<std::string> taken_;  // the names of entries that are no folder, in byte order
};

}  // namespace quarnel::cli
