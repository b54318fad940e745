// The file services the container operations stand on: whole files, read and
// written in sequence, or (regular files only) at given offsets, never
// seeking. Each platform implements this header in files of its own (POSIX:
// file_services_posix.cpp for reading and writing, output_placement_posix.cpp
// for making and placing an output; Windows: file_services_windows.cpp); the
// library above this layer calls the operating system for files only through it.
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
// Read-only is the only attribute a restored file takes over: the output's
// `restore_new_file_attributes` clears every write permission bit of the new
// file. No other stored bit has an effect on POSIX.
// On Windows `restore_new_file_attributes` gives a restored file the stored bits that a
// file can be given (read-only, hidden, system, archive); the folder, device
// and every other bit are ignored, and no creation flag is ever taken over.
#pragma once

#include <quarnel/attributes.h>
#include <quarnel/byte_span.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file_time.h"

namespace quarnel::platform {

// An open file, at least at the platform's full handle width (a descriptor
// on POSIX, a HANDLE on Windows, where INVALID_HANDLE_VALUE is also -1), and
// 64 bits on every platform, so that no public signature changes with it.
using FileHandle = std::int64_t;
inline constexpr FileHandle kInvalidHandle = -1;

inline constexpr std::int32_t kAttrReadOnly = AttrReadOnly;
inline constexpr std::int32_t kAttrDirectory = AttrDirectory;
inline constexpr std::int32_t kAttrDevice = AttrDevice;
inline constexpr std::int32_t kAttrNormal = AttrNormal;
// What `attributes` returns for a name that names nothing (or cannot be queried).
inline constexpr std::int32_t kNoSuchFile = -1;

// Opens an existing file for reading; others may read it meanwhile. A
// folder is refused (EISDIR on POSIX).
FileHandle open_for_reading(const std::string& name);

// Opens an existing file for writing without truncating or replacing it.
// Used only for outputs that are devices (kAttrDevice), such as a terminal.
FileHandle open_for_writing(const std::string& name);

// Reads up to `count` bytes into `area`. Returns the number read, which is
// below `count` only at the end of the file, or -1 when reading fails.
std::int32_t read(FileHandle file, void* area, std::int32_t count);

// Writes all `count` bytes of `area`; false when any of them cannot be written.
bool write(FileHandle file, const void* area, std::int32_t count);

// Writes the spans one after the other, all of their bytes; false when any
// cannot be written. Many spans go in one system call where the platform
// has one, so a batch of records costs one call, not two per record. The
// spans are the byte sinks' own (quarnel::ByteSpan), handed on as they are.
bool write_gathered(FileHandle file, const ByteSpan* spans, std::size_t count);

// Reads and writes at an offset from the file's start, which leave the
// file's own position as it is: several threads may read or write disjoint
// parts of one file at once. Only for a file that is `positioned`: a
// regular file, not a pipe, a terminal or another device. On Windows the
// handle's position moves, so a file is read or written either in sequence
// or at offsets, never both.
bool positioned(FileHandle file);
// As `read`, at `offset`: below `count` only at the end of the file, -1 on failure.
std::int32_t read_at(FileHandle file, void* area, std::int32_t count, std::int64_t offset);
// As `write_gathered`, the first byte at `offset`.
bool write_gathered_at(FileHandle file, const ByteSpan* spans, std::size_t count, std::int64_t offset);

// The size in bytes of an open file, or -1 when it cannot be told.
std::int64_t size(FileHandle file);

// A file's time, in the bottom vocabulary (base/file_time.h).
using FileTime = base::FileTime;

// What tells, as a careful archiver judges it, whether an open file was
// written while it was read: equal before and after, it was not. POSIX
// compares the size, the modification and change times and the device and
// file number; Windows the size, the last write time, the volume and the
// file index.
struct FileState {
  std::int64_t size = -1;
  FileTime modified;
  FileTime changed;  // POSIX only
  std::uint64_t device = 0, file = 0;
  bool operator==(const FileState&) const = default;
};
// False when the state cannot be told.
bool file_state(FileHandle file, FileState& state);

// Gives the open file `time` as its modification time, its access time as
// it is. For the finished data of a new output, after its last write: a
// later write would move the time again. False when the system refuses;
// no error is recorded, since a time that cannot be kept fails nothing.
bool set_modification_time(FileHandle file, const FileTime& time);

// Asks the system to put what was written on the storage device.
bool flush(FileHandle file);

// Closes the handle; false when the system reports a failure (a write that
// was held back may fail only now).
bool close(FileHandle file);

// The attribute bits of the named file (see above), or kNoSuchFile.
std::int32_t attributes(const std::string& name);

// True when `name` is the file open as `file`, whatever the spelling of the
// name and through any links (same device and same file number).
bool same_file(FileHandle file, const std::string& name);

// What an output name names now, as an output sees it.
struct OutputTarget {
  enum Kind {
    Absent,     // nothing has the name
    File,       // a regular file (or, unfollowed, a link or a device node): replaced, never written into
    Device,     // a device, FIFO or socket reached by an explicit name: written directly
    Directory,  // a folder: no output can take its name
    Unknown,    // the system cannot tell (a failing look-up other than "no such file")
  };
  Kind kind = Absent;
  // Where the new file takes its name: the name itself, or a followed
  // link's final target, so that the link stays.
  std::string place;
  // The permission bits of the file that is replaced (0777 when none).
  std::uint32_t bits = 0777;
  bool read_only = false;  // a file the platform refuses to replace
};
// With `follow_links`, symbolic links are followed to their final target
// (also a dangling one); without, a link is itself what has the name.
OutputTarget examine_output(const std::string& name, bool follow_links);

// The longest last component a name in `folder` may have.
std::size_t longest_name(const std::string& folder);

// The permission bits of an open file (0600, owner only, for a pipe, a
// socket or a device; 0777 where the platform has none), and the bits a
// new file is denied (the umask; 0 where there is none).
std::uint32_t permission_bits(FileHandle file);
std::uint32_t creation_mask();

// An output while it is written: a new file in the output's folder that only
// its owner can read, and that has no visible name where the system allows
// that (Linux: O_TMPFILE), so that a killed run leaves nothing. A named one
// is noted as unfinished (platform/unfinished_files.h) before an interrupt
// can see it.
//
// On POSIX the new file holds its folder open from its creation to its
// placement, and makes, names and removes its temporary relative to that
// folder: a folder swapped for a link meanwhile (or moved) never sends the
// output anywhere else. The folder it was made in is where it takes its
// name, whatever its path names by then.
struct NewFile {
  FileHandle handle = kInvalidHandle;
  std::string folder;                         // the folder it is created in, "" for the current one
  std::string name;                           // its temporary name there; "" while it has none
  int unfinished = -1;                        // its slot among the unfinished files
  FileHandle folder_handle = kInvalidHandle;  // `folder`, held open; none where it cannot be
  std::string leaf;                           // the temporary name's last component
  // POSIX: sealed even where the file system sets no permission bits and
  // gives it more open ones than asked (see start_sealing).
  bool any_modes = false;
};
bool create_new_file(const std::string& folder, NewFile& file);

// Gives the new file the group of `input` (an open regular file) where its
// owner may, and returns the permission bits to seal it with: `bits`, less
// the group's when the file keeps another group (the folder's, with a
// setgid folder, or the user's), so that no other group reads what the
// input's group alone could. Windows: `bits`.
std::uint32_t take_group_of(FileHandle input, NewFile& file, std::uint32_t bits);
// Gives the new file the owner of `input` (an open regular file) where the
// process may (as root); otherwise it keeps the process's. Windows: nothing.
void take_owner_of(FileHandle input, NewFile& file);

// Keeps `size` bytes at `area` out of the swap where the system allows it
// (mlock; VirtualLock): true when they are locked, and then unlock_memory
// frees them for paging again before they go.
bool lock_memory(void* area, std::size_t size);
void unlock_memory(void* area, std::size_t size);

// Gives the file its permission bits (POSIX) and puts the data on the
// storage device. On Windows, where an open file cannot be renamed, it also
// closes the handle. Where the file system sets no bits (fchmod fails with
// ENOSYS, EPERM or EOPNOTSUPP, as FAT through FUSE does), a file whose bits
// are no more open than asked is sealed as it is; one whose bits are more
// open fails with EOPNOTSUPP recorded, unless its `any_modes` is set.
bool seal_new_file(NewFile& file, std::uint32_t bits);
// seal_new_file in parts, for many files at once: start_writing_out sends
// a written file's data on its way to the device without waiting (POSIX;
// nothing on Windows); start_sealing gives the bits; end_sealing, once
// every file has its bits, waits until the data is on the device (and
// closes the handle on Windows). The bits go first so that no file changes
// after its wait.
void start_writing_out(NewFile& file);
bool start_sealing(NewFile& file, std::uint32_t bits);
bool end_sealing(NewFile& file);

// Gives the sealed file the stored attribute bits (see above).
bool restore_new_file_attributes(NewFile& file, std::int32_t attrs);

// Gives the sealed file the name `to`, in one step: replacing a file of that
// name, or, without `replace`, only if no file has the name at that moment.
// The handle is closed once the file is placed. A `to` in the file's own
// folder (as `folder` spells it) is named in the folder held open.
enum class PlaceResult { Placed, NameTaken, Failed };
PlaceResult place_new_file(NewFile& file, const std::string& to, bool replace);

// Closes and deletes a file that was not placed.
void discard_new_file(NewFile& file);

// Notes `name`, another name of the file's temporary (one from the root),
// in place of the one noted, so that an interrupt finds it by that name;
// as a naming, so that a removal running meanwhile sees one of the two.
void renote_new_file(NewFile& file, const std::string& name);

// True when something (a file, a link, a device) has the name `name`, as an
// output placed there would find it: with `follow_links`, a device or FIFO
// reached through the name does not count, since it is written to.
bool output_name_taken(const std::string& name, bool follow_links);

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
