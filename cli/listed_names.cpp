#include "cli/listed_names.h"

#include <algorithm>
#include <string_view>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#endif

#ifdef __linux__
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

void sort_by_name(FolderEntries& entries) {
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

#ifndef _WIN32
// What an entry itself is, from the type the listing gives, else (a file
// system that gives none) from a look-up that does not follow a link.
fs::file_type entry_type(int folder, const struct dirent& entry) {
  switch (entry.d_type) {
    case DT_LNK:
      return fs::file_type::symlink;
    case DT_DIR:
      return fs::file_type::directory;
    case DT_REG:
      return fs::file_type::regular;
    case DT_UNKNOWN:
      break;
    default:
      return fs::file_type::unknown;
  }
  struct stat st {};
  if (::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fs::file_type::not_found;
  return S_ISLNK(st.st_mode)   ? fs::file_type::symlink
         : S_ISDIR(st.st_mode) ? fs::file_type::directory
         : S_ISREG(st.st_mode) ? fs::file_type::regular
                               : fs::file_type::unknown;
}
#endif

}  // namespace

FolderEntries list_folder(const std::string& folder, std::error_code& ec) {
#ifndef _WIN32
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    ec.assign(errno, std::generic_category());
    return {};
  }
  FolderEntries entries = list_open_folder(fd, ec);
  ::close(fd);
  return entries;
#else
  return list_folder_portably(folder, ec);
#endif
}

FolderEntries list_open_folder([[maybe_unused]] int folder, std::error_code& ec) {
#ifndef _WIN32
  FolderEntries entries;
  ec.clear();
  const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  DIR* listing = own >= 0 ? ::fdopendir(own) : nullptr;
  if (listing == nullptr) {
    ec.assign(errno, std::generic_category());
    if (own >= 0) ::close(own);
    return entries;
  }
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) ec.assign(errno, std::generic_category());
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.emplace_back(std::string(name), fs::file_status(entry_type(::dirfd(listing), *entry)));
  }
  ::closedir(listing);
  sort_by_name(entries);
  return entries;
#else
  ec = std::make_error_code(std::errc::not_supported);
  return {};
#endif
}

FolderEntries list_folder_portably(const std::string& folder, std::error_code& ec) {
  FolderEntries entries;
  ec.clear();
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.emplace_back(it->path().filename().string(), entry_status(*it));
  sort_by_name(entries);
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
