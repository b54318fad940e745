// The file services on POSIX that read and write: descriptors, stat and
// unlink. An output's creation and placement are output_placement_posix.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

#include <cerrno>

#include "platform/descriptors_posix.h"
#include "platform/file_services.h"
#include "platform/system_error.h"

namespace quarnel::platform {

FileHandle open_for_reading(const std::string& name) {
  if (name.empty()) {
    record_system_error(no_such_file_error());
    return kInvalidHandle;
  }
  int fd;
  do fd = ::open(name.c_str(), O_RDONLY | kCloseOnExec);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failed();
    return kInvalidHandle;
  }
  // A folder opens for reading, but it has no bytes to read.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    failed();
    return kInvalidHandle;
  }
  return fd;
}

FileHandle open_for_writing(const std::string& name) {
  if (name.empty()) return kInvalidHandle;
  int fd;
  do fd = ::open(name.c_str(), O_WRONLY | kCloseOnExec);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) failed();
  return fd < 0 ? kInvalidHandle : fd;
}

namespace {

// Reads up to `count` bytes, at the file's position or, with `offset`, at
// that offset; short only at the end of the file.
std::int32_t read_some(FileHandle file, void* area, std::int32_t count, const std::int64_t* offset) {
  auto* p = static_cast<unsigned char*>(area);
  std::int32_t done = 0;
  while (done < count) {
    const auto want = static_cast<std::size_t>(count - done);
    const ssize_t n = offset == nullptr
                          ? ::read(fd_of(file), p + done, want)
                          : ::pread(fd_of(file), p + done, want, static_cast<off_t>(*offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      failed();
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

// Writes every byte of the spans, many in one call, at the file's position
// or, with `offset`, from that offset on.
bool write_spans(FileHandle file, const ByteSpan* spans, std::size_t count, const std::int64_t* offset) {
  constexpr std::size_t kMostAtOnce = 1024;  // IOV_MAX on Linux and the BSDs
  struct iovec parts[kMostAtOnce];
  std::size_t next = 0;  // the first span not yet handed over
  std::size_t skip = 0;  // bytes of spans[next] already written
  std::int64_t at = offset == nullptr ? 0 : *offset;
  while (next < count) {
    std::size_t n = 0;
    for (std::size_t i = next; i < count && n < kMostAtOnce; ++i, ++n) {
      const std::size_t from = i == next ? skip : 0;
      parts[n].iov_base = const_cast<unsigned char*>(static_cast<const unsigned char*>(spans[i].data) + from);
      parts[n].iov_len = spans[i].count - from;
    }
    const ssize_t put = offset == nullptr
                            ? ::writev(fd_of(file), parts, static_cast<int>(n))
                            : ::pwritev(fd_of(file), parts, static_cast<int>(n), static_cast<off_t>(at));
    if (put < 0) {
      if (errno == EINTR) continue;
      return failed();
    }
    // Step over what went out: whole spans, then part of one.
    auto left = static_cast<std::size_t>(put);
    if (left == 0 && parts[0].iov_len > 0) return false;
    at += put;
    while (next < count && left >= spans[next].count - skip) {
      left -= spans[next].count - skip;
      skip = 0;
      ++next;
    }
    skip += left;
  }
  return true;
}

}  // namespace

std::int32_t read(FileHandle file, void* area, std::int32_t count) {
  return read_some(file, area, count, nullptr);
}

bool write(FileHandle file, const void* area, std::int32_t count) {
  if (count <= 0) return true;
  const ByteSpan span{area, static_cast<std::size_t>(count)};
  return write_spans(file, &span, 1, nullptr);
}

bool write_gathered(FileHandle file, const ByteSpan* spans, std::size_t count) {
  return write_spans(file, spans, count, nullptr);
}

bool positioned(FileHandle file) {
  struct stat st;
  return ::fstat(fd_of(file), &st) == 0 && S_ISREG(st.st_mode);
}

std::int32_t read_at(FileHandle file, void* area, std::int32_t count, std::int64_t offset) {
  return read_some(file, area, count, &offset);
}

bool write_gathered_at(FileHandle file, const ByteSpan* spans, std::size_t count, std::int64_t offset) {
  return write_spans(file, spans, count, &offset);
}

std::int64_t size(FileHandle file) {
  struct stat st;
  if (::fstat(fd_of(file), &st) != 0) {
    failed();
    return -1;
  }
  return static_cast<std::int64_t>(st.st_size);
}

bool file_state(FileHandle file, FileState& state) {
#if defined(__linux__) && defined(STATX_MTIME)
  // statx where the kernel has it, which states outright that it gives the
  // times to the nanosecond the file system keeps; a kernel or a sandbox
  // without it (ENOSYS, EPERM) falls back to fstat, which gives the same.
  struct statx sx;
  if (::statx(fd_of(file), "", AT_EMPTY_PATH, STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO, &sx) == 0) {
    state.size = static_cast<std::int64_t>(sx.stx_size);
    state.modified = {std::int64_t{sx.stx_mtime.tv_sec}, static_cast<std::int32_t>(sx.stx_mtime.tv_nsec)};
    state.changed = {std::int64_t{sx.stx_ctime.tv_sec}, static_cast<std::int32_t>(sx.stx_ctime.tv_nsec)};
    state.device = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    state.file = static_cast<std::uint64_t>(sx.stx_ino);
    return true;
  }
  if (errno != ENOSYS && errno != EPERM) return failed();
#endif
  struct stat st;
  if (::fstat(fd_of(file), &st) != 0) return failed();
  state.size = static_cast<std::int64_t>(st.st_size);
  state.modified = {std::int64_t{st.st_mtim.tv_sec}, static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
  state.changed = {std::int64_t{st.st_ctim.tv_sec}, static_cast<std::int32_t>(st.st_ctim.tv_nsec)};
  state.device = static_cast<std::uint64_t>(st.st_dev);
  state.file = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

bool set_modification_time(FileHandle file, const FileTime& time) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = time.nanoseconds;
  return ::futimens(fd_of(file), times) == 0;
}

bool flush(FileHandle file) {
  int r;
  do r = ::fsync(fd_of(file));
  while (r != 0 && errno == EINTR);
  if (r == 0) return true;
  // Terminals, pipes and the like hold nothing back to put on a device.
  return errno == EINVAL || errno == EROFS || failed();
}

bool close(FileHandle file) {
  // POSIX leaves the descriptor state unspecified after EINTR; Linux has
  // closed it already, so it is never closed twice.
  return ::close(fd_of(file)) == 0 || errno == EINTR || failed();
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

bool same_file(FileHandle file, const std::string& name) {
  struct stat open_file, named;
  if (::fstat(fd_of(file), &open_file) != 0 || name.empty() || ::stat(name.c_str(), &named) != 0)
    return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}
bool remove(const std::string& name) {
  return ::unlink(name.c_str()) == 0;
}

}  // namespace quarnel::platform
