// The file services the container operations stand on: whole files, read and
// written strictly in sequence, never seeking. Each platform implements this
// header in one file of its own (file_services_posix.cpp here); nothing above
// this layer calls the operating system for files.
//
// Results are plain values, never exceptions: an invalid handle, -1, or false
// report a failure, and every function leaves errno (or the platform's last
// error) as the system set it.
//
// Attribute bits are the Windows values, because containers store them as the
// Windows attribute query returns them. On POSIX, `attributes` maps a file's
// metadata onto those bits as follows (symbolic links are followed):
//   kAttrReadOnly  0x01  the owner has no write permission (S_IWUSR clear)
//   kAttrDirectory 0x10  a directory
//   kAttrDevice    0x40  neither a regular file nor a directory: a character
//                        or block device, a FIFO or a socket
//   kAttrNormal    0x80  a regular file the owner may write, and nothing else
// kAttrReadOnly combines with 0x10 and 0x40; 0x80 only ever stands alone.
// `make_read_only` is the only attribute a restored file takes over: it clears
// every write permission bit. No other stored bit has an effect on POSIX.
// On Windows `restore_attributes` gives a restored file the stored bits that a
// file can be given (read-only, hidden, system, archive); the folder, device
// and every other bit are ignored, and no creation flag is ever taken over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarnel::platform {

// An open file, at the platform's full handle width (a descriptor on POSIX,
// a HANDLE on Windows, where INVALID_HANDLE_VALUE is also -1).
using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidHandle = -1;

inline constexpr std::int32_t kAttrReadOnly = 0x01;
inline constexpr std::int32_t kAttrDirectory = 0x10;
inline constexpr std::int32_t kAttrDevice = 0x40;
inline constexpr std::int32_t kAttrNormal = 0x80;
// What `attributes` returns for a name that names nothing (or cannot be queried).
inline constexpr std::int32_t kNoSuchFile = -1;

// Opens an existing file for reading; others may read it meanwhile.
FileHandle open_for_reading(const std::string& name);

// Opens an existing file for writing without truncating or replacing it.
// Used only for outputs that are devices (kAttrDevice), such as a terminal.
FileHandle open_for_writing(const std::string& name);

// Creates a new, empty file with an unused name in the folder of `target`,
// never replacing anything. Its name goes to `temporary_name`. When `target`
// is an existing file the new one takes its permissions (it is to replace
// it, and must not show its content more widely meanwhile); otherwise it
// gets the permissions a new file normally gets. The new file is noted as
// unfinished (platform/unfinished_files.h) before an interrupt can see it;
// whoever renames or removes it forgets it.
FileHandle create_temporary(const std::string& target, std::string& temporary_name);

// Reads up to `count` bytes into `area`. Returns the number read, which is
// below `count` only at the end of the file, or -1 when reading fails.
std::int32_t read(FileHandle file, void* area, std::int32_t count);

// Writes all `count` bytes of `area`; false when any of them cannot be written.
bool write(FileHandle file, const void* area, std::int32_t count);

// Writes the spans one after the other, all of their bytes; false when any
// cannot be written. Many spans go in one system call where the platform
// has one, so a batch of records costs one call, not two per record.
struct ByteSpan {
  const void* data;
  std::size_t count;
};
bool write_gathered(FileHandle file, const ByteSpan* spans, std::size_t count);

// The size in bytes of an open file, or -1 when it cannot be told.
std::int64_t size(FileHandle file);

// Asks the system to put what was written on the storage device.
bool flush(FileHandle file);

// Closes the handle; false when the system reports a failure (a write that
// was held back may fail only now).
bool close(FileHandle file);

// The attribute bits of the named file (see above), or kNoSuchFile.
std::int32_t attributes(const std::string& name);

// Makes the named file read-only for everyone.
bool make_read_only(const std::string& name);

// Gives the named file the attribute bits stored for it (see above).
bool restore_attributes(const std::string& name, std::int32_t attrs);

// True when `name` is the file open as `file`, whatever the spelling of the
// name and through any links (same device and same file number).
bool same_file(FileHandle file, const std::string& name);

// Gives the file `from` the name `to`, replacing a file of that name in one
// step, so that `to` names either the old file or the complete new one.
bool replace(const std::string& from, const std::string& to);

// Gives the file `from` the name `to` only if no file has that name yet.
enum class MoveResult { Moved, TargetExists, Failed };
MoveResult move_without_replacing(const std::string& from, const std::string& to);

// Deletes the named file.
bool remove(const std::string& name);

// The folder part of a path, its last separator included ("" for a bare name),
// by this platform's separators: "/" on POSIX; "/", "\" and ":" on Windows.
inline std::string folder_of(const std::string& path) {
#ifdef _WIN32
  const auto cut = path.find_last_of("/\\:");
#else
  const auto cut = path.find_last_of('/');
#endif
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace quarnel::platform
