#include "cli/removal_system.h"

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quarnel::cli {

bool FileMoment::unchanged_since(const FileMoment& before) const {
  return id == before.id && size == before.size && modified_seconds == before.modified_seconds &&
         modified_nanoseconds == before.modified_nanoseconds && changed_seconds == before.changed_seconds &&
         changed_nanoseconds == before.changed_nanoseconds;
}

std::string system_reason(int error) {
  return std::generic_category().message(error);
}

#ifndef _WIN32
namespace {

void take(const struct stat& st, FileMoment& m) {
  m.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  m.size = static_cast<std::int64_t>(st.st_size);
  m.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  m.modified_nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  m.changed_seconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  m.changed_nanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
  m.links = static_cast<std::uint64_t>(st.st_nlink);
  m.regular = S_ISREG(st.st_mode);
  m.link = S_ISLNK(st.st_mode);
}

}  // namespace

bool removal_built() {
  return true;
}

bool moment_of(int fd, FileMoment& m) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  take(st, m);
  return true;
}

bool moment_in(int folder, const std::string& name, FileMoment& m) {
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  take(st, m);
  return true;
}

OpenDescriptor open_folder_of(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  int fd;
  do fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return OpenDescriptor(fd);
}

OpenDescriptor open_entry_for_reading(int folder, const std::string& name) {
  int fd;
  do fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return OpenDescriptor(fd);
}

bool put_on_device(int fd) {
  int r;
  do r = ::fsync(fd);
  while (r != 0 && errno == EINTR);
  // A folder on a file system that keeps its names in order by itself
  // may refuse to sync one; its names are then as safe as they get.
  return r == 0 || errno == EINVAL;
}

bool put_folder_on_device(int folder) {
  int fd;
  do fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  const OpenDescriptor held(fd);
  return put_on_device(fd);
}

void drop_from_cache(int fd) {
#ifdef POSIX_FADV_DONTNEED
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#else
  (void)fd;
#endif
}

std::int64_t read_at(int fd, void* area, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::pread(fd, static_cast<char*>(area) + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

int remove_entry(int folder, const std::string& name) {
  return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno;
}

#else

bool removal_built() {
  return false;
}

bool moment_of(int, FileMoment&) {
  errno = ENOSYS;
  return false;
}

bool moment_in(int, const std::string&, FileMoment&) {
  errno = ENOSYS;
  return false;
}

OpenDescriptor open_folder_of(const std::string&) {
  errno = ENOSYS;
  return {};
}

OpenDescriptor open_entry_for_reading(int, const std::string&) {
  errno = ENOSYS;
  return {};
}

bool put_on_device(int) {
  errno = ENOSYS;
  return false;
}

bool put_folder_on_device(int) {
  errno = ENOSYS;
  return false;
}

void drop_from_cache(int) {}

std::int64_t read_at(int, void*, std::size_t, std::int64_t) {
  errno = ENOSYS;
  return -1;
}

int remove_entry(int, const std::string&) {
  return ENOSYS;
}

#endif

}  // namespace quarnel::cli
