#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  // A named one whose name is removed at once, with the interrupts held
  // meanwhile: one that came between the two would leave it behind.
  std::string pattern = folder + "/quarnel-spool-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  sigset_t interrupts, before;
  ::sigemptyset(&interrupts);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaddset(&interrupts, sig);
  ::pthread_sigmask(SIG_BLOCK, &interrupts, &before);
  int named = ::mkstemp(name.data());
  int error = errno;
  if (named >= 0 && ::unlink(name.data()) != 0) {
    error = errno;
    ::close(named);
    named = -1;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (named < 0) {
    errno = error;
    failed();
    return kInvalidHandle;
  }
  return named;
}

bool rewind(FileHandle file) {
  return ::lseek(static_cast<int>(file), 0, SEEK_SET) == 0 || failed();
}

}  // namespace quarnel::platform
