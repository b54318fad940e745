// Byte sources and sinks over open files of this system, and the few file
// services a program needs around them: opening a named input, its size,
// the handle of a descriptor it was given (standard input and output), and
// the checks a tool makes before it names an output. A handle is a POSIX
// descriptor or a Windows HANDLE, at its full width.
#pragma once

#include <quarnel/byte_stream.h>
#include <quarnel/export.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarnel {

using FileHandle = std::int64_t;
inline constexpr FileHandle kInvalidHandle = -1;

// Reads an open handle that it does not own. `size` is what the caller
// knows of what is left to read (file_size of a file read from its start),
// -1 for a pipe. A `positioned` source (a regular file read from its start)
// reads at offsets only, so that the operations may read parts further on
// at once on their worker threads.
class QUARNEL_API FileSource : public PositionedSource {
 public:
  explicit FileSource(FileHandle handle, std::int64_t size = -1, bool positioned = false)
      : handle_(handle), left_(size), positioned_(positioned) {}
  [[nodiscard]] std::int32_t Read(void* area, std::int32_t count) override;
  std::int64_t Size() const override { return left_; }
  std::int64_t Handle() const override { return handle_; }

  bool Positioned() const override { return positioned_; }
  [[nodiscard]] std::int32_t ReadAt(void* area, std::int32_t count, std::int64_t offset) const override;
  void Moved(std::int64_t n) override;

 private:
  FileHandle handle_;
  std::int64_t left_;
  bool positioned_;
};

// Writes an open handle that it does not own, in gathered writes. A
// `positioned` sink (a new regular file, written from its start) writes at
// offsets: WriteGatheredAt writes parts further on, several threads at once
// for parts that do not overlap, and Moved steps over what they wrote.
class QUARNEL_API FileSink : public ByteSink {
 public:
  explicit FileSink(FileHandle handle, bool positioned = false) : handle_(handle), positioned_(positioned) {}
  [[nodiscard]] bool Write(const void* area, std::size_t count) override;
  [[nodiscard]] bool WriteGathered(const ByteSpan* spans, std::size_t count) override;

  bool Positioned() const { return positioned_; }
  std::int64_t Position() const { return at_; }
  [[nodiscard]] bool WriteGatheredAt(const ByteSpan* spans, std::size_t count, std::int64_t offset) const;
  void Moved(std::int64_t n) { at_ += n; }

 private:
  FileHandle handle_;
  bool positioned_;
  std::int64_t at_ = 0;
};

// Opens an existing file for reading; others may read it meanwhile.
// kInvalidHandle when it cannot be opened, and then the system's error
// code (errno, GetLastError) in `system_error` when one is given.
[[nodiscard]] QUARNEL_API FileHandle open_input_file(const std::string& name,
                                                     std::int32_t* system_error = nullptr);

// Closes a handle that open_input_file gave; false when closing failed.
QUARNEL_API bool close_file(FileHandle file);

// The size of the open file, -1 when the system cannot tell.
[[nodiscard]] QUARNEL_API std::int64_t file_size(FileHandle file);

// Whether the open file is a regular file, which has a size and can be read
// at offsets; false for a pipe, a FIFO, a terminal or another device.
[[nodiscard]] QUARNEL_API bool positioned_file(FileHandle file);

// The handle of the C run time's descriptor `fd` (0 is standard input, 1
// standard output), put into binary mode on Windows. Not to be closed.
[[nodiscard]] QUARNEL_API FileHandle descriptor_handle(int fd);

// Whether `name` names the file open as `file`, under any spelling and
// through any link.
[[nodiscard]] QUARNEL_API bool same_file(FileHandle file, const std::string& name);

// The attribute bits of the named file as a container records them
// (<quarnel/attributes.h>), -1 when nothing has the name.
[[nodiscard]] QUARNEL_API std::int32_t file_attributes(const std::string& name);

// Whether an output written to `name` would find the name taken: a file, a
// link, a device. With `follow_links` (a name the caller gave, which the
// operations follow), a device or FIFO reached through it does not count,
// since it is written to, not replaced.
[[nodiscard]] QUARNEL_API bool output_name_taken(const std::string& name, bool follow_links);

// The folder part of a file name, its last separator included ("" for a
// bare name): after the last "/" on POSIX, the last "/", "\" or ":" on
// Windows.
[[nodiscard]] QUARNEL_API std::string folder_of(const std::string& name);

}  // namespace quarnel
