#include "cli/support/files.h"

#include <quarnel/attributes.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quarnel::cli::support {

#ifdef _WIN32

namespace {

HANDLE handle_of(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

}  // namespace

FileHandle open_input_file(const std::string& name, std::int32_t* system_error) {
  if (system_error != nullptr) *system_error = 0;
  if (name.empty()) {
    if (system_error != nullptr) *system_error = ERROR_FILE_NOT_FOUND;
    return kInvalidHandle;
  }
  const HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (system_error != nullptr) *system_error = static_cast<std::int32_t>(::GetLastError());
    return kInvalidHandle;
  }
  return reinterpret_cast<FileHandle>(h);
}

bool close_file(FileHandle file) {
  return ::CloseHandle(handle_of(file)) != 0;
}

std::int64_t file_size(FileHandle file) {
  // The high part is asked for too: an input of 4 GiB or more is not taken
  // for its low 32 bits.
  DWORD high = 0;
  ::SetLastError(NO_ERROR);
  const DWORD low = ::GetFileSize(handle_of(file), &high);
  if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

bool positioned_file(FileHandle file) {
  return ::GetFileType(handle_of(file)) == FILE_TYPE_DISK;
}

FileHandle descriptor_handle(int fd) {
  _setmode(fd, _O_BINARY);
  return static_cast<FileHandle>(_get_osfhandle(fd));
}

bool same_file(FileHandle file, const std::string& name) {
  if (name.empty()) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  if (!::GetFileInformationByHandle(handle_of(file), &a)) return false;
  const HANDLE other = ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileInformationByHandle(other, &b) != 0;
  ::CloseHandle(other);
  return known && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The system's attribute bits are the ones containers record.
std::int32_t file_attributes(const std::string& name) {
  if (name.empty()) return -1;
  const DWORD a = ::GetFileAttributesA(name.c_str());
  return a == INVALID_FILE_ATTRIBUTES ? -1 : static_cast<std::int32_t>(a);
}

bool output_name_taken(const std::string& name, bool follow_links) {
  if (name.empty()) return false;
  const DWORD a = ::GetFileAttributesA(name.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  return (a & FILE_ATTRIBUTE_DEVICE) == 0 || !follow_links;
}

#else

namespace {

int fd_of(FileHandle file) {
  return static_cast<int>(file);
}

}  // namespace

FileHandle open_input_file(const std::string& name, std::int32_t* system_error) {
  if (system_error != nullptr) *system_error = 0;
  auto fail = [&](int e) {
    if (system_error != nullptr) *system_error = e;
    return kInvalidHandle;
  };
  if (name.empty()) return fail(ENOENT);
  int fd;
  do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(errno);
  // A folder opens for reading, but it has no bytes to read.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(EISDIR);
  }
  return fd;
}

bool close_file(FileHandle file) {
  // POSIX leaves the descriptor state unspecified after EINTR; Linux has
  // closed it already, so it is never closed twice.
  return ::close(fd_of(file)) == 0 || errno == EINTR;
}

std::int64_t file_size(FileHandle file) {
  struct stat st;
  return ::fstat(fd_of(file), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool positioned_file(FileHandle file) {
  struct stat st;
  return ::fstat(fd_of(file), &st) == 0 && S_ISREG(st.st_mode);
}

FileHandle descriptor_handle(int fd) {
  return fd;
}

bool same_file(FileHandle file, const std::string& name) {
  struct stat open_file, named;
  if (::fstat(fd_of(file), &open_file) != 0 || name.empty() || ::stat(name.c_str(), &named) != 0)
    return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// POSIX metadata in the bits a container records (links followed).
std::int32_t file_attributes(const std::string& name) {
  struct stat st;
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return -1;
  std::int32_t bits = 0;
  if (S_ISDIR(st.st_mode)) {
    bits |= AttrDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    bits |= AttrDevice;
  }
  if ((st.st_mode & S_IWUSR) == 0) bits |= AttrReadOnly;
  return bits == 0 ? AttrNormal : bits;
}

// A link unfollowed is replaced, so it takes the name; followed, what it
// leads to decides, and a dangling one still takes the name. A folder is
// never replaced (the operations refuse it), so it does not count.
bool output_name_taken(const std::string& name, bool follow_links) {
  struct stat st;
  if (name.empty() || ::lstat(name.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode) && (!follow_links || ::stat(name.c_str(), &st) != 0)) return true;
  if (S_ISDIR(st.st_mode)) return false;
  return S_ISREG(st.st_mode) || !follow_links;
}

#endif

}  // namespace quarnel::cli::support
