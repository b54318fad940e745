#include "cli/open_files.h"

#include <algorithm>
#include <limits>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace quarnel::cli {

void make_room_for_open_files(std::size_t count) {
#ifndef _WIN32
  // The system grows the table as files are opened. Grown while other
  // threads of the process run, each growth waits until every processor
  // has passed a quiet point, milliseconds on a busy machine, which a run of
  // many small files would pay several times; one descriptor near the top,
  // opened and closed while this thread is the only one, grows it at once.
  // A count above the process's limit is refused, and changes nothing.
  const int fd = ::fcntl(2, F_DUPFD_CLOEXEC, static_cast<int>(count));
  if (fd >= 0) ::close(fd);
#else
  (void)count;
#endif
}

std::size_t allow_open_files(std::size_t count) {
#ifndef _WIN32
  // The soft limit is there to catch a program that leaks descriptors; a
  // run that keeps many outputs open on purpose may take up to the hard
  // limit, which is the system's own bound. The tool neither uses select()
  // nor starts other programs, which could mind a larger limit.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::size_t>::max();
  if (limit.rlim_cur < count) {
    const rlim_t wanted = static_cast<rlim_t>(count);
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
#else
  (void)count;
  return std::numeric_limits<std::size_t>::max();
#endif
}

}  // namespace quarnel::cli
