#include "cli/tree_access.h"

#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "cli/messages.h"

namespace quarnel::cli {

#ifndef _WIN32
namespace {

// Reaching a folder needs no permission to read it.
#ifdef O_PATH
constexpr int kReachFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kReachFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

int open_retrying(int in, const char* name, int flags) {
  int fd;
  do fd = ::openat(in, name, flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

std::string reason(int error) {
  return std::generic_category().message(error);
}

}  // namespace

bool descriptor_walks() {
  static const bool named = ::access("/proc/self/fd", X_OK) == 0;
  return named;
}

OpenDescriptor& OpenDescriptor::operator=(OpenDescriptor&& other) noexcept {
  if (this != &other) reset(std::exchange(other.fd_, -1));
  return *this;
}

void OpenDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string descriptor_name(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

std::string OpenDescriptor::name() const {
  return descriptor_name(fd_);
}

int open_folder_in(int in, const std::string& name) {
  return open_retrying(in, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool identity_of(int fd, FileIdentity& id) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

int TreeFolders::add_root(OpenDescriptor root, const std::string& path) {
  Folder f;
  f.root = static_cast<int>(roots_.size());
  f.path = path;
  identity_of(root.fd(), f.id);
  roots_.push_back(std::move(root));
  folders_.push_back(std::move(f));
  return static_cast<int>(folders_.size()) - 1;
}

OpenDescriptor TreeFolders::reach(int folder, std::string& why) const {
  std::vector<int> chain;  // from `folder` up to its root
  for (int at = folder; at >= 0; at = folders_[static_cast<std::size_t>(at)].parent) chain.push_back(at);
  const Folder& root = folders_[static_cast<std::size_t>(chain.back())];
  OpenDescriptor here(::fcntl(roots_[static_cast<std::size_t>(root.root)].fd(), F_DUPFD_CLOEXEC, 0));
  if (!here.is_open()) {
    why = "cannot reach its folder: " + reason(errno);
    return {};
  }
  for (auto step = chain.rbegin() + 1; step != chain.rend(); ++step) {
    const Folder& f = folders_[static_cast<std::size_t>(*step)];
    if (f.id == FileIdentity{}) {
      why = "its folder " + quoted(f.path) + " could not be made";
      return {};
    }
    OpenDescriptor next(open_retrying(here.fd(), f.name.c_str(), kReachFlags));
    FileIdentity id;
    if (!next.is_open()) {
      const int error = errno;
      why = error == ELOOP || error == ENOTDIR || error == ENOENT
                ? "its folder " + quoted(f.path) + " is gone or was replaced since the walk listed it"
                : "cannot reach its folder " + quoted(f.path) + ": " + reason(error);
      return {};
    }
    if (!identity_of(next.fd(), id) || !(id == f.id)) {
      why = "its folder " + quoted(f.path) + " was replaced since the walk listed it";
      return {};
    }
    here = std::move(next);
  }
  return here;
}

int ReachedFolder::reach(int folder, std::string& why) {
  if (folder == folder_ && held_.is_open()) return held_.fd();
  forget();
  held_ = tree_.reach(folder, why);
  if (!held_.is_open()) return -1;
  folder_ = folder;
  return held_.fd();
}

OpenDescriptor open_walked_file(int in, const std::string& name, const FileIdentity& expected,
                                FileIdentity& identity, std::string& why) {
  OpenDescriptor file(
      open_retrying(in, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.is_open()) {
    const int error = errno;
    why = error == ELOOP    ? "it was replaced by a link since the walk listed it; not followed"
          : error == ENOENT ? "it is gone since the walk listed it"
                            : "cannot open or read the input: " + reason(error);
    return {};
  }
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) {
    why = "cannot open or read the input: " + reason(errno);
    return {};
  }
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (!S_ISREG(st.st_mode)) {
    why = "it is no longer a regular file (a FIFO, a device or a folder took its place); not read";
    return {};
  }
  if (expected.device != 0 && !(identity == expected)) {
    why = "it was replaced by another file since the walk listed it; not read";
    return {};
  }
  // Read as any input is, with reads that wait for their bytes.
  const int flags = ::fcntl(file.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    why = "cannot open or read the input: " + reason(errno);
    return {};
  }
  return file;
}

#else

bool descriptor_walks() {
  return false;
}

OpenDescriptor& OpenDescriptor::operator=(OpenDescriptor&& other) noexcept {
  fd_ = std::exchange(other.fd_, -1);
  return *this;
}

void OpenDescriptor::reset(int fd) {
  fd_ = fd;
}

std::string descriptor_name(int) {
  return {};
}

std::string OpenDescriptor::name() const {
  return {};
}

int open_folder_in(int, const std::string&) {
  return -1;
}

bool identity_of(int, FileIdentity&) {
  return false;
}

int TreeFolders::add_root(OpenDescriptor, const std::string& path) {
  Folder f;
  f.path = path;
  folders_.push_back(std::move(f));
  return static_cast<int>(folders_.size()) - 1;
}

OpenDescriptor TreeFolders::reach(int, std::string& why) const {
  why = "folders are not reached through descriptors here";
  return {};
}

int ReachedFolder::reach(int, std::string& why) {
  why = "folders are not reached through descriptors here";
  return -1;
}

OpenDescriptor open_walked_file(int, const std::string&, const FileIdentity&, FileIdentity&,
                                std::string& why) {
  why = "files are not reached through descriptors here";
  return {};
}

#endif

int TreeFolders::add(int parent, const std::string& name, const std::string& path,
                     const FileIdentity& identity) {
  folders_.push_back({parent, -1, name, path, identity});
  return static_cast<int>(folders_.size()) - 1;
}

}  // namespace quarnel::cli
