// The file services the tool needs around the component's file streams:
// opening a named input, its size and kind, the handle of a descriptor it
// was given, and the checks it makes before it names an output. On the
// system's own calls; handles are those of <quarnel/file_streams.h>.
#pragma once

#include <quarnel/file_streams.h>

#include <cstdint>
#include <string>

namespace quarnel::cli::support {

// Opens an existing file for reading; others may read it meanwhile. A
// folder is refused (EISDIR on POSIX). kInvalidHandle when it cannot be
// opened, and then the system's error code (errno, GetLastError) in
// `system_error` when one is given.
[[nodiscard]] FileHandle open_input_file(const std::string& name, std::int32_t* system_error = nullptr);

// Closes a handle that open_input_file gave; false when closing failed.
bool close_file(FileHandle file);

// The size of the open file, -1 when the system cannot tell.
[[nodiscard]] std::int64_t file_size(FileHandle file);

// Whether the open file is a regular file, which has a size and can be read
// at offsets; false for a pipe, a FIFO, a terminal or another device.
[[nodiscard]] bool positioned_file(FileHandle file);

// The handle of the C run time's descriptor `fd` (0 is standard input, 1
// standard output), put into binary mode on Windows. Not to be closed.
[[nodiscard]] FileHandle descriptor_handle(int fd);

// Whether `name` names the file open as `file`, under any spelling and
// through any link.
[[nodiscard]] bool same_file(FileHandle file, const std::string& name);

// The attribute bits of the named file as a container records them
// (<quarnel/attributes.h>), -1 when nothing has the name.
[[nodiscard]] std::int32_t file_attributes(const std::string& name);

// Whether an output written to `name` would find the name taken: a file, a
// link, a device. With `follow_links` (a name the user gave, which the
// operations follow), a device or FIFO reached through it does not count,
// since it is written to, not replaced.
[[nodiscard]] bool output_name_taken(const std::string& name, bool follow_links);

}  // namespace quarnel::cli::support
