// The system's reason for a failed file service. Each file service that
// fails records the error code the system gave (errno on POSIX,
// GetLastError on Windows) on the calling thread, at the failing call and
// before any clean-up can change it. An operation clears the record when it
// starts and reads it when it fails; the first failure since the clearing
// is kept, since later ones are only the consequences of the first (closing
// and removing what was left).
#pragma once

#include <cstdint>
#include <string>

namespace quarnel::platform {

// The error code the system holds for the calling thread now.
std::int32_t current_system_error();

// Keeps `code` as the thread's recorded error unless one is kept already; 0
// is ignored.
void record_system_error(std::int32_t code);

// The system's code for a name that is too long for its folder
// (ENAMETOOLONG; ERROR_FILENAME_EXCED_RANGE on Windows), for a name refused
// before the system was asked.
std::int32_t name_too_long_error();

// The system's code for a name that names no file (ENOENT;
// ERROR_FILE_NOT_FOUND on Windows), for an empty name refused before the
// system was asked.
std::int32_t no_such_file_error();

// The system's code for a folder where a file was wanted (EISDIR; on
// Windows ERROR_ACCESS_DENIED, what opening a folder as a file gives), for
// an output name refused before the system was asked.
std::int32_t is_a_folder_error();

// record_system_error(current_system_error()), for a call that just failed.
// Returns false, so that a failing service can end in `return failed();`.
bool failed();

// The recorded error of the calling thread (0 for none), and its clearing.
std::int32_t recorded_system_error();
void clear_system_error();

// Runs `work` with a record of its own and returns what it recorded,
// leaving the thread's record as it was: for file work that runs on a
// worker thread on behalf of an operation.
template <class Work>
std::int32_t system_error_of(Work&& work);

// The system's words for an error code ("No such file or directory"), "" for 0.
std::string system_error_text(std::int32_t code);

class SavedSystemError {
 public:
  SavedSystemError() : saved_(recorded_system_error()) { clear_system_error(); }
  ~SavedSystemError() {
    clear_system_error();
    record_system_error(saved_);
  }
  SavedSystemError(const SavedSystemError&) = delete;
  SavedSystemError& operator=(const SavedSystemError&) = delete;

 private:
  std::int32_t saved_;
};

template <class Work>
std::int32_t system_error_of(Work&& work) {
  SavedSystemError saved;
  work();
  return recorded_system_error();
}

}  // namespace quarnel::platform
