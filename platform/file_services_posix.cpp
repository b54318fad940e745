// The file services on POSIX: descriptors, stat and rename.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_services.h"
#include "platform/temporary_name.h"
#include "platform/unfinished_files.h"

namespace quarnel::platform {
namespace {

int fd_of(FileHandle file) {
  return static_cast<int>(file);
}

// A descriptor must never leak into a program this process starts.
constexpr int kCloseOnExec = O_CLOEXEC;

}  // namespace

FileHandle open_for_reading(const std::string& name) {
  if (name.empty()) return kInvalidHandle;
  int fd;
  do fd = ::open(name.c_str(), O_RDONLY | kCloseOnExec);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? kInvalidHandle : fd;
}

FileHandle open_for_writing(const std::string& name) {
  if (name.empty()) return kInvalidHandle;
  int fd;
  do fd = ::open(name.c_str(), O_WRONLY | kCloseOnExec);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? kInvalidHandle : fd;
}

FileHandle create_temporary(const std::string& target, std::string& temporary_name) {
  const std::string folder = folder_of(target);
  struct stat existing;
  const bool replaces = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  // An interrupt between creating the file and noting it as unfinished
  // would leave it behind: the interrupts that remove unfinished files wait
  // until both are done.
  sigset_t interrupts, before;
  ::sigemptyset(&interrupts);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&interrupts, sig);
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string name = folder + ".quarnel-" + unique_suffix(static_cast<std::uint64_t>(::getpid())) + ".tmp";
    // Owner-only from the first moment when it is to replace a file, then
    // the permissions of that file (never its set-id or sticky bits).
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kCloseOnExec, replaces ? 0600 : 0666);
    if (fd >= 0) {
      if (replaces && ::fchmod(fd, existing.st_mode & 0777) != 0) {
        ::close(fd);
        ::unlink(name.c_str());
        fd = -1;
        break;
      }
      note_unfinished(name);
      temporary_name = std::move(name);
    } else if (errno != EEXIST && errno != EINTR) {
      break;
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    temporary_name.clear();
    return kInvalidHandle;
  }
  return fd;
}

std::int32_t read(FileHandle file, void* area, std::int32_t count) {
  auto* p = static_cast<unsigned char*>(area);
  std::int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_of(file), p + done, static_cast<std::size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

bool write(FileHandle file, const void* area, std::int32_t count) {
  const auto* p = static_cast<const unsigned char*>(area);
  std::int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_of(file), p + done, static_cast<std::size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::int32_t>(n);
  }
  return true;
}

bool write_gathered(FileHandle file, const ByteSpan* spans, std::size_t count) {
  constexpr std::size_t kMostAtOnce = 1024;  // IOV_MAX on Linux and the BSDs
  struct iovec parts[kMostAtOnce];
  std::size_t next = 0;  // the first span not yet handed over
  std::size_t skip = 0;  // bytes of spans[next] already written
  while (next < count) {
    std::size_t n = 0;
    for (std::size_t i = next; i < count && n < kMostAtOnce; ++i, ++n) {
      const std::size_t from = i == next ? skip : 0;
      parts[n].iov_base = const_cast<unsigned char*>(static_cast<const unsigned char*>(spans[i].data) + from);
      parts[n].iov_len = spans[i].count - from;
    }
    const ssize_t put = ::writev(fd_of(file), parts, static_cast<int>(n));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Step over what went out: whole spans, then part of one.
    auto left = static_cast<std::size_t>(put);
    if (left == 0 && parts[0].iov_len > 0) return false;
    while (next < count && left >= spans[next].count - skip) {
      left -= spans[next].count - skip;
      skip = 0;
      ++next;
    }
    skip += left;
  }
  return true;
}

std::int64_t size(FileHandle file) {
  struct stat st;
  if (::fstat(fd_of(file), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool flush(FileHandle file) {
  if (::fsync(fd_of(file)) == 0) return true;
  // Terminals, pipes and the like hold nothing back to put on a device.
  return errno == EINVAL || errno == EROFS;
}

bool close(FileHandle file) {
  // POSIX leaves the descriptor state unspecified after EINTR; Linux has
  // closed it already, so it is never closed twice.
  return ::close(fd_of(file)) == 0 || errno == EINTR;
}

std::int32_t attributes(const std::string& name) {
  struct stat st;
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return kNoSuchFile;
  std::int32_t bits = 0;
  if (S_ISDIR(st.st_mode)) {
    bits |= kAttrDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    bits |= kAttrDevice;
  }
  if ((st.st_mode & S_IWUSR) == 0) bits |= kAttrReadOnly;
  return bits == 0 ? kAttrNormal : bits;
}

bool make_read_only(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return false;
  return ::chmod(name.c_str(), st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool restore_attributes(const std::string& name, std::int32_t attrs) {
  return (attrs & kAttrReadOnly) == 0 || make_read_only(name);
}

bool same_file(FileHandle file, const std::string& name) {
  struct stat open_file, named;
  if (::fstat(fd_of(file), &open_file) != 0 || name.empty() || ::stat(name.c_str(), &named) != 0)
    return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

MoveResult move_without_replacing(const std::string& from, const std::string& to) {
  // A second link fails with EEXIST if `to` exists: no window in which
  // another file of that name could be overwritten.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return MoveResult::Moved;
  }
  if (errno == EEXIST) return MoveResult::TargetExists;
  // File systems without hard links: test, then rename.
  if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) {
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return MoveResult::TargetExists;
    return ::rename(from.c_str(), to.c_str()) == 0 ? MoveResult::Moved : MoveResult::Failed;
  }
  return MoveResult::Failed;
}

bool remove(const std::string& name) {
  return ::unlink(name.c_str()) == 0;
}

}  // namespace quarnel::platform
