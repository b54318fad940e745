// The file services on POSIX that make an output: what its name names now,
// the new file that is written unnamed or under a temporary name, and its
// placement under the output's name by rename.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/descriptors_posix.h"
#include "platform/file_services.h"
#include "platform/system_error.h"
#include "platform/temporary_name.h"
#include "platform/unfinished_files.h"

namespace quarnel::platform {
namespace {

// The interrupts that remove unfinished files wait while a file is named
// and noted, so that none is left behind between the two: on this thread
// they are held, and a removal running on another thread waits for the
// note (see begin_naming). `allowed` is false while a removal runs.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t interrupts;
    ::sigemptyset(&interrupts);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaddset(&interrupts, sig);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &before_);
    allowed_ = begin_naming();
  }
  ~InterruptsHeld() {
    if (allowed_) end_naming();
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
  bool allowed() const { return allowed_; }

 private:
  sigset_t before_;
  bool allowed_ = false;
};

std::string temporary_name_in(const std::string& folder) {
  return temporary_name(folder, static_cast<std::uint64_t>(::getpid()));
}

// The name under /proc by which the system reaches an open file, named or
// not, or (followed by a name) the entries of an open folder.
std::string descriptor_name(FileHandle file) {
  return "/proc/self/fd/" + std::to_string(file);
}
std::string descriptor_name(const NewFile& f) {
  return descriptor_name(f.handle);
}

// Whether /proc reaches open files by their descriptors (looked up once:
// it is there or not for the whole run).
bool descriptors_named() {
  static const bool named = ::access("/proc/self/fd", X_OK) == 0;
  return named;
}

// An output's folder, held open from the output's creation to its
// placement; none where it cannot be opened (the output then goes by paths).
FileHandle open_folder(const std::string& folder) {
#ifdef O_PATH
  constexpr int kFlags = O_PATH | O_DIRECTORY | kCloseOnExec;  // no read permission needed
#else
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | kCloseOnExec;
#endif
  int fd;
  do fd = ::open(folder.empty() ? "." : folder.c_str(), kFlags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// A name as the *at calls take it: relative to the new file's folder held
// open where the name lies in that folder, else the path itself.
struct At {
  int folder;
  std::string name;
};
At at(const NewFile& f, const std::string& path) {
  if (f.folder_handle != kInvalidHandle && folder_of(path) == f.folder)
    return {fd_of(f.folder_handle), path.substr(f.folder.size())};
  return {AT_FDCWD, path};
}
// The new file's temporary name.
At temporary(const NewFile& f) {
  return f.folder_handle != kInvalidHandle ? At{fd_of(f.folder_handle), f.leaf} : At{AT_FDCWD, f.name};
}

// The name an interrupt removes the temporary by: through the folder held
// open where /proc reaches it, so that it is found wherever the folder is
// by then; else its path.
std::string name_to_note(const NewFile& f) {
  if (f.folder_handle != kInvalidHandle && descriptors_named())
    return descriptor_name(f.folder_handle) + "/" + f.leaf;
  return f.name;
}

// Gives the new file its temporary name `name` in its folder, as its own.
void take_temporary_name(NewFile& f, std::string name) {
  f.leaf = name.substr(f.folder.size());
  f.name = std::move(name);
  f.unfinished = note_unfinished(name_to_note(f));
}

void close_folder(NewFile& f) {
  if (f.folder_handle != kInvalidHandle) ::close(fd_of(f.folder_handle));
  f.folder_handle = kInvalidHandle;
}

// Gives an unnamed file a temporary name in its folder, noted as unfinished.
bool name_unnamed(NewFile& f) {
  const std::string self = descriptor_name(f);
  InterruptsHeld held;
  if (!held.allowed()) {
    errno = EINTR;
    return failed();
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_name_in(f.folder);
    const At to = at(f, name);
    if (::linkat(AT_FDCWD, self.c_str(), to.folder, to.name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      take_temporary_name(f, std::move(name));
      return true;
    }
    if (errno != EEXIST) return failed();
  }
  return false;
}

}  // namespace

void renote_new_file(NewFile& f, const std::string& name) {
  f.name = name;
  // Noted through its folder held open, it is found under any current folder.
  if (name_to_note(f) != f.name) return;
  InterruptsHeld held;
  if (!held.allowed()) return;
  const int slot = note_unfinished(name);
  if (slot < 0) return;
  forget_unfinished(f.unfinished);
  f.unfinished = slot;
}

namespace {

// `from` takes the name `to` only if it is free: one system call where
// there is one, else a second link, which fails if `to` exists.
PlaceResult move_if_free(const At& from, const At& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, from.folder, from.name.c_str(), to.folder, to.name.c_str(), kNoReplace) == 0)
    return PlaceResult::Placed;
  if (errno == EEXIST) return PlaceResult::NameTaken;
  if (errno != ENOSYS && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP)
    return PlaceResult::Failed;
#endif
  if (::linkat(from.folder, from.name.c_str(), to.folder, to.name.c_str(), 0) == 0) {
    ::unlinkat(from.folder, from.name.c_str(), 0);
    return PlaceResult::Placed;
  }
  if (errno == EEXIST) return PlaceResult::NameTaken;
  // File systems without hard links: test, then rename.
  if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) {
    struct stat st;
    if (::fstatat(to.folder, to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return PlaceResult::NameTaken;
    return ::renameat(from.folder, from.name.c_str(), to.folder, to.name.c_str()) == 0 ? PlaceResult::Placed
                                                                                       : PlaceResult::Failed;
  }
  return PlaceResult::Failed;
}

void close_placed(NewFile& f) {
  forget_unfinished(f.unfinished);
  f.unfinished = -1;
  f.name.clear();
  f.leaf.clear();
  if (f.handle != kInvalidHandle) ::close(fd_of(f.handle));
  f.handle = kInvalidHandle;
  close_folder(f);
}

}  // namespace

OutputTarget examine_output(const std::string& name, bool follow_links) {
  OutputTarget t;
  t.place = name;
  struct stat st;
  if (name.empty()) return t;
  if (::lstat(name.c_str(), &st) != 0) {
    // Only a name that is not there is free; a look-up that fails otherwise
    // (EIO, EACCES) says nothing, and is told with its reason.
    if (errno != ENOENT && errno != ENOTDIR) {
      failed();
      t.kind = OutputTarget::Unknown;
    }
    return t;
  }
  if (S_ISLNK(st.st_mode)) {
    t.kind = OutputTarget::File;  // unfollowed, the link itself is replaced
    if (!follow_links) return t;
    // The final target, link by link: the new file is placed there and the
    // links stay as they are.
    std::string at = name;
    for (int hop = 0; hop < 40; ++hop) {
      char to[4096];
      const ssize_t n = ::readlink(at.c_str(), to, sizeof to);
      if (n < 0 || static_cast<std::size_t>(n) >= sizeof to) break;
      const std::string next(to, static_cast<std::size_t>(n));
      at = next[0] == '/' ? next : folder_of(at) + next;
    }
    t.place = at;
    if (::stat(at.c_str(), &st) != 0) return t;  // dangling: the name is still taken
  }
  if (S_ISDIR(st.st_mode)) {
    t.kind = OutputTarget::Directory;
  } else if (S_ISREG(st.st_mode)) {
    t.kind = OutputTarget::File;
    t.bits = st.st_mode & 0777;
    t.read_only = (st.st_mode & S_IWUSR) == 0;
  } else {
    t.kind = follow_links ? OutputTarget::Device : OutputTarget::File;
  }
  return t;
}

bool output_name_taken(const std::string& name, bool follow_links) {
  return examine_output(name, follow_links).kind == OutputTarget::File;
}

std::size_t longest_name(const std::string& folder) {
  const long n = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : 255;
}

std::uint32_t permission_bits(FileHandle file) {
  struct stat st;
  // A pipe's or a socket's bits say nothing of who may read what comes through it.
  if (::fstat(fd_of(file), &st) != 0 || !S_ISREG(st.st_mode)) return 0600;
  return st.st_mode & 0777;
}

std::uint32_t creation_mask() {
#ifdef __linux__
  // Read without changing it, so no other thread ever creates a file under
  // a passing mask.
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return mask & 0777;
  }
#endif
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask & 0777;
}

bool create_new_file(const std::string& folder, NewFile& f) {
  f = NewFile{};
  f.folder = folder;
  f.folder_handle = open_folder(folder);
  // A folder that cannot be held open fails the output with its reason,
  // but one the process may not read (where folders are opened for
  // reading), whose outputs go by paths as before.
  if (f.folder_handle == kInvalidHandle && errno != EACCES) return failed();
  const int in = f.folder_handle != kInvalidHandle ? fd_of(f.folder_handle) : AT_FDCWD;
#ifdef O_TMPFILE
  // Unnamed until it is placed, when /proc lets it be given a name.
  if (descriptors_named()) {
    const char* where = in != AT_FDCWD ? "." : folder.empty() ? "." : folder.c_str();
    int fd;
    do fd = ::openat(in, where, O_TMPFILE | O_WRONLY | kCloseOnExec, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      f.handle = fd;
      return true;
    }
  }
#endif
  InterruptsHeld held;
  if (!held.allowed()) {
    close_folder(f);
    errno = EINTR;
    return failed();
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_name_in(folder);
    const At made = at(f, name);
    const int fd = ::openat(made.folder, made.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kCloseOnExec, 0600);
    if (fd >= 0) {
      f.handle = fd;
      take_temporary_name(f, std::move(name));
      return true;
    }
    if (errno != EEXIST && errno != EINTR) break;
  }
  const int error = errno;
  close_folder(f);
  errno = error;
  return failed();
}

std::uint32_t take_group_of(FileHandle input, NewFile& f, std::uint32_t bits) {
  struct stat in, out;
  if (::fstat(fd_of(input), &in) != 0 || !S_ISREG(in.st_mode)) return bits;
  if (::fstat(fd_of(f.handle), &out) != 0) return bits & ~std::uint32_t{070};
  if (out.st_gid == in.st_gid || ::fchown(fd_of(f.handle), static_cast<uid_t>(-1), in.st_gid) == 0)
    return bits;
  return bits & ~std::uint32_t{070};
}

void take_owner_of(FileHandle input, NewFile& f) {
  struct stat in, out;
  if (::fstat(fd_of(input), &in) != 0 || !S_ISREG(in.st_mode) || ::fstat(fd_of(f.handle), &out) != 0 ||
      out.st_uid == in.st_uid)
    return;
  if (::fchown(fd_of(f.handle), in.st_uid, static_cast<gid_t>(-1)) != 0) {
    // Only a privileged process gives a file away; the file stays the caller's.
  }
}

bool lock_memory(void* area, std::size_t size) {
  return ::mlock(area, size) == 0;
}

void unlock_memory(void* area, std::size_t size) {
  ::munlock(area, size);
}

void start_writing_out([[maybe_unused]] NewFile& f) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  // Only a request: what fails here fails again, and is told, in the wait.
  ::sync_file_range(fd_of(f.handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool start_sealing(NewFile& f, std::uint32_t bits) {
  if (::fchmod(fd_of(f.handle), bits & 0777) == 0) return true;
  // A file system that sets no modes (FAT through FUSE: ENOSYS; some
  // mounts: EPERM) gives its own: an output that is no more open than asked
  // is written as it is; one that is more open is refused as unsupported,
  // unless its caller accepts any bits.
  const int error = errno;
  if (error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP && error != EPERM) return failed();
  struct stat st;
  if (::fstat(fd_of(f.handle), &st) != 0) return failed();
  if ((st.st_mode & 0777 & ~bits) == 0 || f.any_modes) return true;
  errno = EOPNOTSUPP;
  return failed();
}

bool end_sealing(NewFile& f) {
  return flush(f.handle);
}

bool seal_new_file(NewFile& f, std::uint32_t bits) {
  const bool given = start_sealing(f, bits);
  return end_sealing(f) && given;
}

bool restore_new_file_attributes(NewFile& f, std::int32_t attrs) {
  if ((attrs & kAttrReadOnly) == 0) return true;
  struct stat st;
  if (::fstat(fd_of(f.handle), &st) != 0) return failed();
  return ::fchmod(fd_of(f.handle), st.st_mode & 0777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) ==
             0 ||
         failed();
}

PlaceResult place_new_file(NewFile& f, const std::string& to_name, bool replace) {
  const At to = at(f, to_name);
  if (f.name.empty()) {
    const std::string self = descriptor_name(f);
    if (!replace) {
      // The unnamed file takes the name only if it is free, in one step.
      if (::linkat(AT_FDCWD, self.c_str(), to.folder, to.name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        close_placed(f);
        return PlaceResult::Placed;
      }
      if (errno == EEXIST) return PlaceResult::NameTaken;
      failed();
      return PlaceResult::Failed;
    }
    // A link cannot replace a file: a temporary name first, then the rename.
    if (!name_unnamed(f)) return PlaceResult::Failed;
  }
  const At from = temporary(f);
  if (replace) {
    if (::renameat(from.folder, from.name.c_str(), to.folder, to.name.c_str()) != 0) {
      failed();
      return PlaceResult::Failed;
    }
    close_placed(f);
    return PlaceResult::Placed;
  }
  const PlaceResult r = move_if_free(from, to);
  if (r == PlaceResult::Failed) failed();
  if (r == PlaceResult::Placed) close_placed(f);
  return r;
}

namespace {

// Where the open file `f` has its temporary name now, when its folder was
// moved since it was made and its own name finds nothing: "" where the
// system cannot tell (no /proc) or the file has that name no more.
std::string moved_name(const NewFile& f) {
  char at[4096];
  const ssize_t n = ::readlink(descriptor_name(f).c_str(), at, sizeof at);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof at) return {};
  const std::string now(at, static_cast<std::size_t>(n));
  const auto last = [](const std::string& name) { return name.substr(name.rfind('/') + 1); };
  return last(now) == last(f.name) ? now : std::string();
}

}  // namespace

void discard_new_file(NewFile& f) {
  if (!f.name.empty()) {
    // Held open, the folder is where the temporary is, wherever it was moved.
    const At temp = temporary(f);
    if (::unlinkat(temp.folder, temp.name.c_str(), 0) != 0 && errno == ENOENT && temp.folder == AT_FDCWD &&
        f.handle != kInvalidHandle) {
      if (const std::string now = moved_name(f); !now.empty()) ::unlink(now.c_str());
    }
    forget_unfinished(f.unfinished);
  }
  if (f.handle != kInvalidHandle) ::close(fd_of(f.handle));
  f.handle = kInvalidHandle;
  f.unfinished = -1;
  f.name.clear();
  f.leaf.clear();
  close_folder(f);
}

}  // namespace quarnel::platform
