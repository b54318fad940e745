// Where an operation's output goes while it is written, and how it takes the
// output name at the end.
//
// A regular output is written to a new temporary file in the output's folder.
// Only a finished operation renames it onto the output name, so a failure
// never leaves a partial file and never touches a file that already had that
// name. Damaged data (results 6 and 7) never replaces an existing file either:
// it is then left beside it as "<output>.damaged", or the first of
// "<output>.damaged.2", "<output>.damaged.3", ... that is free.
//
// An output name that is a device (a terminal, /dev/null, a FIFO) is written
// directly; there is nothing there to protect or to rename.
//
// While it exists, the temporary file is known to platform/unfinished_files.h,
// so that a program interrupted by a signal can delete it on its way out.
#pragma once

#include <cstdint>
#include <string>

#include <quarnel/result.h>
#include "platform/file_services.h"

namespace quarnel::container {

class OutputFile {
 public:
  // `handle` is the operation's output handle field; this object opens and
  // closes it.
  explicit OutputFile(platform::FileHandle& handle) : handle_(handle) {}
  ~OutputFile();  // closes what is open and removes an unfinished temporary file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the way to `target` for an operation whose input is open as `input`.
  // CannotCreateOutput when the name is empty, names the input itself (under
  // any spelling or link), a directory or a read-only file (which the platform
  // would refuse to replace), or when no file can be created in its folder.
  Result create(const std::string& target, platform::FileHandle input);

  // Puts the written data on the device and closes the handle.
  bool finish();

  // Gives the finished file the stored attributes that the platform can
  // restore (read-only everywhere; hidden, system and archive on Windows).
  bool apply_attributes(std::int32_t attrs);

  // The finished file takes the output name, replacing a file of that name.
  bool replace_target();

  // For damaged data: takes the output name only if it is free, otherwise the
  // first free "<output>.damaged" name. Returns the name the file now has, or
  // "" when it could be placed nowhere (it is then removed).
  std::string keep_without_replacing();

 private:
  platform::FileHandle& handle_;
  std::string target_;
  std::string temporary_;  // empty for a device output or once renamed
};

}  // namespace quarnel::container
