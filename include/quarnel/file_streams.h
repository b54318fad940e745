// Byte sources and sinks over open files of this system: a file, a pipe or
// a descriptor the program was given, for EncryptStream and DecryptStream.
// A handle is a POSIX descriptor or a Windows HANDLE, held in 64 bits on
// every platform; the program opens and closes it.
#pragma once

#include <quarnel/byte_stream.h>
#include <quarnel/export.h>

#include <cstddef>
#include <cstdint>

namespace quarnel {

using FileHandle = std::int64_t;
inline constexpr FileHandle kInvalidHandle = -1;

// Reads an open handle that it does not own. `size` is what the caller
// knows of what is left to read (the size of a file read from its start),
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

}  // namespace quarnel
