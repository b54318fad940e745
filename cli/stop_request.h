// While a long search runs, an interrupt (Ctrl-C, SIGTERM, a closed
// terminal) asks it to stop instead of ending the program, so that it can
// say how far it got and wipe what it holds.
#pragma once

namespace quarnel::cli {

class StopOnInterrupt {
 public:
  StopOnInterrupt();
  ~StopOnInterrupt();  // interrupts end the program again
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

  // True once an interrupt came.
  static bool requested();
};

}  // namespace quarnel::cli
