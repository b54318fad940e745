// The system's side of removing an input once its output is safe: what a
// file is at one moment, putting a file or folder on the device, dropping
// a file's cached pages so that it is read again from the device, and
// removing a name from a folder held open. On POSIX; where these are not
// built (Windows) removal_built() is false and inputs are kept.
#pragma once

#include <cstdint>
#include <string>

#include "cli/tree_access.h"

namespace quarnel::cli {

// Whether inputs can be removed here at all.
bool removal_built();

// What a file is at one moment: enough to tell that it is still the same
// file, unchanged, and whether other names lead to its data.
struct FileMoment {
  FileIdentity id;
  std::int64_t size = -1;
  std::int64_t modified_seconds = 0, changed_seconds = 0;
  std::int64_t modified_nanoseconds = 0, changed_nanoseconds = 0;
  std::uint64_t links = 0;
  bool regular = false;
  bool link = false;  // a symbolic link (only a name's moment can be one)
  // The same file, of the same size, with the same modification and
  // change times.
  bool unchanged_since(const FileMoment& before) const;
};

// The moment of the open `fd`; false with errno when it cannot be told.
bool moment_of(int fd, FileMoment& m);
// The moment of the entry `name` of the open folder `folder` itself, no
// link followed; false with errno.
bool moment_in(int folder, const std::string& name, FileMoment& m);

// The folder that the path `name` of a file lies in, opened through the
// path as the caller gave it; not open with errno on failure.
OpenDescriptor open_folder_of(const std::string& name);

// Opens the entry `name` of `folder` for reading, following no link and
// waiting on no FIFO; not open with errno on failure.
OpenDescriptor open_entry_for_reading(int folder, const std::string& name);

// Puts a file's data, or a folder's names, on the device (fsync);
// false with errno.
bool put_on_device(int fd);

// Puts the names of the folder held open as `folder` (perhaps only for
// reaching it) on the device; false with errno.
bool put_folder_on_device(int folder);

// Drops the file's pages from the system's cache, so that what is read
// next comes from the device (its data must be on the device already).
void drop_from_cache(int fd);

// Reads up to `count` bytes at `offset` of `fd`, fewer only at its end;
// -1 with errno on failure.
std::int64_t read_at(int fd, void* area, std::size_t count, std::int64_t offset);

// Removes the entry `name` of `folder`; 0, or the system's error code.
int remove_entry(int folder, const std::string& name);

// The words of the system's error code.
std::string system_reason(int error);

}  // namespace quarnel::cli
