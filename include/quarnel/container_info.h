// What a container's header says, read without the key: for a tool's
// "info", or a window that describes a file before it asks for a key.
#pragma once

#include <quarnel/date_time.h>
#include <quarnel/export.h>

#include <cstdint>
#include <string>

namespace quarnel {

// It does not grow: a later header field comes in a new struct with a
// function of its own that reads it.
struct ContainerInfo {
  bool chained = false;  // the mode tag is "CBC"; anything else is plain mode
  TDateTime encryption_date = 0;
  std::string stored_name;  // as recorded, up to its first zero byte; see local_file_name
  std::int32_t plain_size = 0;
  std::int32_t attributes = 0;       // as recorded (<quarnel/attributes.h>)
  std::int32_t buffer_size = 0;      // as recorded: see readable_buffer_size
  std::int64_t container_size = -1;  // the file's size, -1 when the system cannot tell
  std::int32_t system_error = 0;     // the system's error code when the file could not be opened
};

// Opens the container `path` and reads its header up to the buffer size.
// Ok; CannotOpenInput (with `system_error`); NotAContainer; HeaderCutShort,
// also when the file ends inside the key check (container_size tells, below
// 16); NameLengthOutOfRange. The fields read before a failure are filled.
[[nodiscard]] QUARNEL_API std::int32_t read_container_info(const std::string& path, ContainerInfo& info);

// The length of the container at the start of `path`, as a decryption takes
// it: its header, its records for as long as their plain bytes fall short of
// the plain size, and the trailer. Bytes after it (a second container
// appended with cat, say) are not read by a decryption. Only the header's
// fields and the records' length fields are read: -1 when one of them is
// not there or a chunk length is out of range.
[[nodiscard]] QUARNEL_API std::int64_t container_length(const std::string& path);

}  // namespace quarnel
