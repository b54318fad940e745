#include "cli/listed_names.h"

#include <algorithm>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

namespace quarnel::cli {
namespace fs = std::filesystem;
namespace {

// What a folder's entry itself is (a link is not followed), as the folder's
// listing tells it where the system says, without a look-up for each
// entry. An entry gone meanwhile is no regular file, and is skipped.
fs::file_status entry_status(const fs::directory_entry& entry) {
  std::error_code ec;
  if (entry.is_symlink(ec)) return fs::file_status(fs::file_type::symlink);
  if (entry.is_directory(ec)) return fs::file_status(fs::file_type::directory);
  if (entry.is_regular_file(ec)) return fs::file_status(fs::file_type::regular);
  return fs::file_status(ec ? fs::file_type::not_found : fs::file_type::unknown);
}

}  // namespace

FolderEntries list_folder(const std::string& folder, std::error_code& ec) {
  FolderEntries entries;
  ec.clear();
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.emplace_back(it->path().filename().string(), entry_status(*it));
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return entries;
}

bool names_match_exactly(const std::string& folder) {
#ifdef __linux__
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct statfs about {};
  int flags = 0;
  const bool known =
      ::fstatfs(fd, &about) == 0 &&
      (about.f_type == EXT4_SUPER_MAGIC || about.f_type == BTRFS_SUPER_MAGIC || about.f_type == TMPFS_MAGIC);
  // A folder whose flags cannot be read may fold case for all one knows.
  const bool exact = known && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) == 0;
  ::close(fd);
  return exact;
#else
  (void)folder;
  return false;
#endif
}

ListedNames::ListedNames(std::string folder, const FolderEntries& entries) : folder_(std::move(folder)) {
  for (const auto& [name, status] : entries) {
    // A folder's name is no output's; an entry gone meanwhile has no name.
    if (!fs::is_directory(status) && status.type() != fs::file_type::not_found) taken_.push_back(name);
  }
}

std::optional<bool> ListedNames::taken(const std::string& name) const {
  if (name.size() <= folder_.size() || name.compare(0, folder_.size(), folder_) != 0) return std::nullopt;
  const std::string last = name.substr(folder_.size());
  if (last.find('/') != std::string::npos || last == "." || last == "..") return std::nullopt;
  return std::binary_search(taken_.begin(), taken_.end(), last);
}

}  // namespace quarnel::cli
