// While a file operation runs, an interrupt (Ctrl-C, SIGTERM, a closed
// terminal) first deletes the operation's unfinished temporary file, then
// ends the program as the signal would.
#pragma once

namespace quarnel::cli {

class CleanUpOnInterrupt {
 public:
  CleanUpOnInterrupt();
  ~CleanUpOnInterrupt();
  CleanUpOnInterrupt(const CleanUpOnInterrupt&) = delete;
  CleanUpOnInterrupt& operator=(const CleanUpOnInterrupt&) = delete;
};

}  // namespace quarnel::cli
