// While a file operation runs, an interrupt (Ctrl-C, SIGTERM, a closed
// terminal, or a message written to a pipe nobody reads any more, as after
// `2>&1 | head`) first deletes the operation's unfinished temporary files,
// then ends the program as the signal would.
#pragma once

#include <iterator>

#ifndef _WIN32
#include <signal.h>
#endif

namespace quarnel::cli {

class CleanUpOnInterrupt {
 public:
  CleanUpOnInterrupt();
  ~CleanUpOnInterrupt();
  CleanUpOnInterrupt(const CleanUpOnInterrupt&) = delete;
  CleanUpOnInterrupt& operator=(const CleanUpOnInterrupt&) = delete;
};

#ifndef _WIN32
// The interrupts (SIGINT, SIGTERM, SIGHUP, SIGPIPE) go to `handler` while this
// lives; afterwards each has the action it had before. One the caller set
// to be ignored (nohup, trap '' INT) stays ignored: it would end nothing.
class InterruptsCaught {
 public:
  explicit InterruptsCaught(void (*handler)(int));
  ~InterruptsCaught();
  InterruptsCaught(const InterruptsCaught&) = delete;
  InterruptsCaught& operator=(const InterruptsCaught&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  struct sigaction before_[std::size(kSignals)];
};
#endif

}  // namespace quarnel::cli
