// The opening and the close that every file and stream operation shares.
#pragma once

#include <quarnel/quarnel.h>

#include "component/operations.h"
#include "platform/system_error.h"

namespace quarnel::component {

// Refused while an operation of the component runs (the caller returns
// Busy); else the output name and the system's reason of the last operation
// (and whether it failed in its spool) are cleared. When the operation's scope is left, on every return path,
// its files are closed and then the property writes made meanwhile are applied.
class FileOperation {
 public:
  explicit FileOperation(TQuarnel& q) : q_(q), entered_(Operations::Enter(q)) {
    if (!entered_) return;
    AddedState& added = Operations::added(q_);
    added.FOutputFileName.clear();
    added.FSpoolFailed = false;
    platform::clear_system_error();
  }
  ~FileOperation() {
    if (!entered_) return;
    Operations::EndFileOperation(q_);
    Operations::Leave(q_);
  }
  FileOperation(const FileOperation&) = delete;
  FileOperation& operator=(const FileOperation&) = delete;

  // False when another operation was running; nothing was touched.
  explicit operator bool() const { return entered_; }

 private:
  TQuarnel& q_;
  bool entered_;
};

}  // namespace quarnel::component
