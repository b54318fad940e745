// A fault for the tool's tests, loaded with LD_PRELOAD: the k-th call of
// one libc function fails with an errno, transfers fewer bytes, or meets a
// signal, as a full disk, a failing device or an interrupt would make it.
//
//   QUARNEL_FAULT_CALL   the function: open openat read pread write writev
//                        pwritev fsync close linkat rename (renameat too) fchmod
//                        fchown lstat unlink mkdir remove unlinkat
//   QUARNEL_FAULT_AT     k, counted from 1 over all threads
//   QUARNEL_FAULT_MODE   an errno name (ENOSPC EIO EDQUOT EINTR EACCES EFBIG EPERM ENOSYS),
//                        "short", or SIGINT SIGTERM SIGHUP SIGKILL
//   QUARNEL_FAULT_COUNTS a file that gets "function count" lines at exit
//   QUARNEL_NO_TMPFILE   when set, every open with O_TMPFILE fails with
//                        EOPNOTSUPP, as on a file system without unnamed files
//   QUARNEL_FAULT_FIXED_MODE  octal bits that a failing fchmod gives the file
//                        first, as a file system whose files all have the
//                        bits of its mount (FAT)
//
// Only the calls the tool itself makes are seen: the C library's own
// internal calls do not pass through here.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

enum Call {
  kOpen,
  kOpenat,
  kRead,
  kPread,
  kWrite,
  kWritev,
  kPwritev,
  kFsync,
  kClose,
  kLinkat,
  kRename,
  kFchmod,
  kFchown,
  kLstat,
  kUnlink,
  kMkdir,
  kRemove,
  kUnlinkat,
  kCalls
};
constexpr const char* kNames[kCalls] = {"open",    "openat", "read",   "pread",  "write",  "writev",
                                        "pwritev", "fsync",  "close",  "linkat", "rename", "fchmod",
                                        "fchown",  "lstat",  "unlink", "mkdir",  "remove", "unlinkat"};

std::atomic<long> counts[kCalls];

struct Fault {
  int call = -1;
  long at = 0;
  int error = 0;   // an errno to fail with
  int signal = 0;  // a signal to meet at the call
  bool short_transfer = false;
};

Fault read_fault() {
  Fault f;
  const char* call = getenv("QUARNEL_FAULT_CALL");
  const char* at = getenv("QUARNEL_FAULT_AT");
  const char* mode = getenv("QUARNEL_FAULT_MODE");
  if (call == nullptr || at == nullptr || mode == nullptr) return f;
  for (int i = 0; i < kCalls; ++i)
    if (strcmp(call, kNames[i]) == 0) f.call = i;
  f.at = atol(at);
  static const struct {
    const char* name;
    int error, signal;
  } kModes[] = {{"ENOSPC", ENOSPC, 0},   {"EIO", EIO, 0},       {"EDQUOT", EDQUOT, 0},
                {"EINTR", EINTR, 0},     {"EACCES", EACCES, 0}, {"EFBIG", EFBIG, 0},
                {"EPERM", EPERM, 0},     {"ENOSYS", ENOSYS, 0}, {"SIGINT", 0, SIGINT},
                {"SIGTERM", 0, SIGTERM}, {"SIGHUP", 0, SIGHUP}, {"SIGKILL", 0, SIGKILL}};
  for (const auto& m : kModes) {
    if (strcmp(mode, m.name) != 0) continue;
    f.error = m.error;
    f.signal = m.signal;
  }
  f.short_transfer = strcmp(mode, "short") == 0;
  return f;
}

const Fault fault = read_fault();

// What the k-th call does instead, decided by its number.
enum class Act { Call, Fail, Short };
Act count(Call c) {
  const long n = counts[c].fetch_add(1) + 1;
  if (c != fault.call || n != fault.at) return Act::Call;
  if (fault.signal != 0) {
    kill(getpid(), fault.signal);
    return Act::Call;  // a caught signal returns here; the call then runs
  }
  if (fault.short_transfer) return Act::Short;
  return fault.error != 0 ? Act::Fail : Act::Call;
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int fail() {
  errno = fault.error;
  return -1;
}

__attribute__((destructor)) void write_counts() {
  const char* path = getenv("QUARNEL_FAULT_COUNTS");
  if (path == nullptr) return;
  static auto real_open = next<int (*)(const char*, int, ...)>("open");
  const int fd = real_open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  for (int i = 0; i < kCalls; ++i) dprintf(fd, "%s %ld\n", kNames[i], counts[i].load());
  static auto real_close = next<int (*)(int)>("close");
  real_close(fd);
}

const bool no_tmpfile = getenv("QUARNEL_NO_TMPFILE") != nullptr;

bool refused_tmpfile(int flags) {
  if (!no_tmpfile || (flags & O_TMPFILE) != O_TMPFILE) return false;
  errno = EOPNOTSUPP;
  return true;
}

mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int))
                                                                    : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  static auto real = next<int (*)(const char*, int, ...)>("open");
  if (count(kOpen) == Act::Fail) return fail();
  if (refused_tmpfile(flags)) return -1;
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  if (count(kOpen) == Act::Fail) return fail();
  if (refused_tmpfile(flags)) return -1;
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  if (count(kOpenat) == Act::Fail) return fail();
  if (refused_tmpfile(flags)) return -1;
  return real(dir, path, flags, mode);
}

ssize_t read(int fd, void* area, size_t n) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  const Act a = count(kRead);
  if (a == Act::Fail) return fail();
  return real(fd, area, a == Act::Short && n > 1 ? n / 2 : n);
}

ssize_t pread(int fd, void* area, size_t n, off_t at) {
  static auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  const Act a = count(kPread);
  if (a == Act::Fail) return fail();
  return real(fd, area, a == Act::Short && n > 1 ? n / 2 : n, at);
}

ssize_t pread64(int fd, void* area, size_t n, off_t at) {
  return pread(fd, area, n, at);
}

ssize_t write(int fd, const void* area, size_t n) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  const Act a = count(kWrite);
  if (a == Act::Fail) return fail();
  return real(fd, area, a == Act::Short && n > 1 ? n / 2 : n);
}

// A short gathered write hands over half of the first non-empty span.
ssize_t writev(int fd, const struct iovec* parts, int n) {
  static auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  static auto real_write = next<ssize_t (*)(int, const void*, size_t)>("write");
  const Act a = count(kWritev);
  if (a == Act::Fail) return fail();
  if (a == Act::Short) {
    for (int i = 0; i < n; ++i)
      if (parts[i].iov_len > 0)
        return real_write(fd, parts[i].iov_base, parts[i].iov_len > 1 ? parts[i].iov_len / 2 : 1);
  }
  return real(fd, parts, n);
}

ssize_t pwritev(int fd, const struct iovec* parts, int n, off_t at) {
  static auto real = next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  static auto real_pwrite = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const Act a = count(kPwritev);
  if (a == Act::Fail) return fail();
  if (a == Act::Short) {
    for (int i = 0; i < n; ++i)
      if (parts[i].iov_len > 0)
        return real_pwrite(fd, parts[i].iov_base, parts[i].iov_len > 1 ? parts[i].iov_len / 2 : 1, at);
  }
  return real(fd, parts, n, at);
}

ssize_t pwritev64(int fd, const struct iovec* parts, int n, off_t at) {
  return pwritev(fd, parts, n, at);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  if (count(kFsync) == Act::Fail) return fail();
  return real(fd);
}

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  if (count(kClose) == Act::Fail) {
    // As Linux does: the descriptor is closed all the same.
    real(fd);
    return fail();
  }
  return real(fd);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (count(kLinkat) == Act::Fail) return fail();
  return real(from_dir, from, to_dir, to, flags);
}

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  if (count(kRename) == Act::Fail) return fail();
  return real(from, to);
}

int fchmod(int fd, mode_t mode) {
  static auto real = next<int (*)(int, mode_t)>("fchmod");
  if (count(kFchmod) == Act::Fail) {
    if (const char* fixed = getenv("QUARNEL_FAULT_FIXED_MODE"))
      real(fd, static_cast<mode_t>(strtoul(fixed, nullptr, 8)));
    return fail();
  }
  return real(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static auto real = next<int (*)(int, uid_t, gid_t)>("fchown");
  if (count(kFchown) == Act::Fail) return fail();
  return real(fd, owner, group);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  if (count(kRename) == Act::Fail) return fail();
  return real(from_dir, from, to_dir, to);
}

int unlink(const char* path) {
  static auto real = next<int (*)(const char*)>("unlink");
  if (count(kUnlink) == Act::Fail) return fail();
  return real(path);
}

int mkdir(const char* path, mode_t mode) {
  static auto real = next<int (*)(const char*, mode_t)>("mkdir");
  if (count(kMkdir) == Act::Fail) return fail();
  return real(path, mode);
}

int remove(const char* path) {
  static auto real = next<int (*)(const char*)>("remove");
  if (count(kRemove) == Act::Fail) return fail();
  return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
  static auto real = next<int (*)(int, const char*, int)>("unlinkat");
  if (count(kUnlinkat) == Act::Fail) return fail();
  return real(dir, path, flags);
}

int lstat(const char* path, struct stat* st) {
  static auto real = next<int (*)(const char*, struct stat*)>("lstat");
  if (count(kLstat) == Act::Fail) return fail();
  return real(path, st);
}

}  // extern "C"
