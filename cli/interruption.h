// While a file operation runs, an interrupt (Ctrl-C, SIGTERM, a closed
// terminal, or a message written to a pipe nobody reads any more, as after
// `2>&1 | head`) first deletes the operation's unfinished temporary files,
// then ends the program as the signal would.
#pragma once

#include <quarnel/quarnel.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>
#include <vector>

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

// While a run of files (or the one operation of a stream command) lives,
// the first interrupt (Ctrl-C, SIGTERM, a closed terminal) stops the run
// instead of ending the tool at once: it is
// taken by a thread that waits for it (on Windows, the console's handler
// thread), never by a handler, which stops every component of the run
// (TQuarnel::Stop). The run then starts no more files and tells how each
// ended, and the caller ends the tool as the signal would (end_as_signalled).
// A second interrupt, or a run still going kStopGrace after the first (a
// file whose read of a pipe or device waits), removes the unfinished outputs
// and ends the tool at once, as before. SIGPIPE keeps CleanUpOnInterrupt.
class StopFilesOnInterrupt {
 public:
  explicit StopFilesOnInterrupt(std::vector<TQuarnel*> components);
  ~StopFilesOnInterrupt();
  StopFilesOnInterrupt(const StopFilesOnInterrupt&) = delete;
  StopFilesOnInterrupt& operator=(const StopFilesOnInterrupt&) = delete;

  // Whether an interrupt has stopped the run.
  static bool requested();
  // The interrupt that came while one lived (its signal number; on
  // Windows 0), once the run is over; -1 for none.
  static int signal();

 private:
  CleanUpOnInterrupt clean_up_;  // SIGPIPE, and interrupts before the waiter runs
#ifndef _WIN32
  sigset_t saved_mask_;
  std::atomic<bool> finished_{false};
  std::thread waiter_;
#endif
};

// How long a stopped run may take before the tool ends at once.
inline constexpr std::chrono::seconds kStopGrace{2};

// Ends the tool as the interrupt `sig` (from StopFilesOnInterrupt::signal)
// would have: on POSIX by that signal, on Windows with status 130.
[[noreturn]] void end_as_signalled(int sig);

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
