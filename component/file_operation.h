// The opening and the close that every file and stream operation shares.
#pragma once

#include <quarnel/quarnel.h>

#include "platform/system_error.h"

// Refused while an operation of the component runs (the caller returns
// Busy); else the output name and the system's reason of the last operation
// (and whether it failed in its spool) are cleared. When the operation's scope is left, on every return path,
// its files are closed and then the property writes made meanwhile are applied.
class TQuarnel::FileOperation {
 public:
  explicit FileOperation(TQuarnel& q) : q_(q), entered_(q.Enter()) {
    if (!entered_) return;
    q_.FOutputFileName.clear();
    q_.FSpoolFailed = false;
    quarnel::platform::clear_system_error();
  }
  ~FileOperation() {
    if (!entered_) return;
    q_.EndFileOperation();
    q_.Leave();
  }
  FileOperation(const FileOperation&) = delete;
  FileOperation& operator=(const FileOperation&) = delete;

  // False when another operation was running; nothing was touched.
  explicit operator bool() const { return entered_; }

 private:
  TQuarnel& q_;
  bool entered_;
};
