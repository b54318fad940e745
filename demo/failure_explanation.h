// What the file page says after a failed operation: what went wrong, and
// what the user can do about it.
#pragma once

#include <QString>
#include <cstdint>

namespace demo {

struct FailedOperation {
  std::int32_t rc = 0;
  QString input;   // as the input box held it
  QString output;  // the name the output was to take ("" for none)
  std::int32_t systemError = 0;
};

// One or two sentences. Where the file system shows why (the output name
// is a folder, is the input itself, is a read-only file; no input was
// chosen; a name too long to record), they say so and what to do; a
// container whose data is cut or damaged names the tool's salvage;
// otherwise the meaning of the code, with the system's reason where it gave
// one.
QString explain_failure(const FailedOperation& f);

}  // namespace demo
