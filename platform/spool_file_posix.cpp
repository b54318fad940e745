/*
 * Makes a scratch file that has no name by the time create_spool_file returns it: first through
 * O_TMPFILE and, where that is not defined or the open fails, through mkstemp and unlink. Either
 * way the descriptor both reads and writes, so a caller can fill the file, rewind it and read it
 * back.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/spool_file.h"
#include "platform/system_error.h"

namespace quarnel::platform {

std::string spool_folder() {
  const char* env = std::getenv("TMPDIR");
  return env != nullptr && env[0] != '\0' ? env : "/tmp";
}

FileHandle create_spool_file() {
  const std::string folder = spool_folder();
#ifdef O_TMPFILE
  // An unnamed file: nothing to remove, on any path.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) return fd;
#endif
  // A named one whose name is removed at once.
  std::string pattern = folder + "/quarnel-spool-XXXXXX";
  // mkstemp overwrites the six X's in place, so it needs a writable, terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int named = ::mkstemp(name.data());
  if (named < 0) {
    failed();
    return kInvalidHandle;
  }
  if (::unlink(name.data()) != 0) {
    // Recorded before the close, which may change errno.
    failed();
    ::close(named);
    return kInvalidHandle;
  }
  return named;
}

bool rewind(FileHandle file) {
  return ::lseek(static_cast<int>(file), 0, SEEK_SET) == 0 || failed();
}

}  // namespace quarnel::platform
