// While a long search runs, an interrupt (Ctrl-C, SIGTERM, a closed
// terminal) asks it to stop instead of ending the program, so that it can
// say how far it got and wipe what it holds.
#pragma once

#include <atomic>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

namespace quarnel::cli {

// Made before the threads of the search start, which then take its signal
// mask: on POSIX the interrupts are blocked in every thread and taken by a
// thread of its own that waits for them, so that none arrives inside a
// lock or a read, whichever thread the system would have picked.
class StopOnInterrupt {
 public:
  StopOnInterrupt();
  ~StopOnInterrupt();  // interrupts end the program again
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

  // True once an interrupt came.
  static bool requested();

 private:
#ifndef _WIN32
  sigset_t saved_mask_;
  std::atomic<bool> finished_{false};
  std::thread waiter_;
#endif
};

}  // namespace quarnel::cli
