// A file's time at the platform's full precision: whole seconds from the
// platform's own epoch (1970 on POSIX, 1601 on Windows) and the nanoseconds
// after them (in steps of 100 on Windows). Part of the bottom vocabulary:
// the platform layer reads and sets it, the file operations carry it from
// an input to its output.
#pragma once

#include <cstdint>

namespace quarnel::base {

struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

}  // namespace quarnel::base
