#include "cli/standard_streams.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quarnel::cli {
namespace {

bool closed_at_start[3] = {false, false, false};

}  // namespace

void take_standard_streams() {
#ifndef _WIN32
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    // The lowest free number is `fd` itself, since the lower ones are open.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) ::close(null);
  }
  ::signal(SIGXFSZ, SIG_IGN);
#else
  for (int fd = 0; fd < 3; ++fd) closed_at_start[fd] = ::_get_osfhandle(fd) == -1;
#endif
}

bool standard_stream_closed(int fd) {
  return fd >= 0 && fd < 3 && closed_at_start[fd];
}

}  // namespace quarnel::cli
