// Byte sources and sinks: what the container writer reads plain bytes from
// and writes container bytes to, and what the reader reads a container from
// and writes the plain bytes to. A source is read from where it stands to
// its end once, a sink is written in order.
//
// Files are one kind (the file operations use them), memory is another
// (MemorySource, MemorySink), and an application may give its own: a
// network connection, a database field, a pipe.
//
// Reads. A Read may give fewer bytes than asked, as read(2) on a pipe or a
// socket does: the operations ask again for the rest until they have what
// they need or a Read gives 0, which is the end. -1 is a failed read. A
// count above what was asked, or below -1, is taken as a failed read too
// (no byte of it is used). A failed read of the input gives CannotOpenInput
// (1), except where the container's own rules already decide (a checksum
// field that cannot be read in full is a mismatch).
//
// Threads. With ThreadCount 1 every call comes on the thread that called
// the operation. Above 1, Read, Write and WriteGathered may come on one of
// the operation's worker threads, but one call at a time: never two calls
// to one source or one sink at once, nor a call after the operation has
// returned. Only a PositionedSource's ReadAt is called on several threads
// at once. The progress bar's Position always comes on the calling thread.
// A source or sink that calls back into the component that is using it
// changes nothing of the running operation (see TQuarnel).
#pragma once

#include <quarnel/byte_span.h>
#include <quarnel/export.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel {

class QUARNEL_API ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `count` bytes into `area` and returns how many it read,
  // 0 at the end of the bytes, -1 when reading fails.
  [[nodiscard]] virtual std::int32_t Read(void* area, std::int32_t count) = 0;
  // How many bytes the source holds from where it stands, or -1 when that is
  // not known before the end is reached (a pipe).
  virtual std::int64_t Size() const { return -1; }
  // The platform's handle of the open file the bytes come from, or -1. An
  // operation that writes a named output refuses an output that is this file.
  virtual std::int64_t Handle() const { return -1; }
};

// A source that can also be read at offsets, as a regular file can. With
// ThreadCount above 1 the operations read the records of such a source in
// parts at their offsets, several at once on their worker threads, beside
// the cipher: the path the file operations take. Read reads at Position()
// and steps over what it read; an application's own source implements
// ReadAt and Size (what is left from Position()).
class QUARNEL_API PositionedSource : public ByteSource {
 public:
  // Reads up to `count` bytes from `offset` (0 is the source's first byte)
  // into `area`, as Read does, without moving Position(). Called on several
  // threads at once for parts that do not overlap, never together with
  // Read.
  [[nodiscard]] virtual std::int32_t ReadAt(void* area, std::int32_t count, std::int64_t offset) const = 0;
  // Whether the source can be read at offsets at all; false for a source
  // that only sometimes can (a descriptor that is a pipe), which is then
  // read in sequence.
  virtual bool Positioned() const { return true; }
  // The offset of the next byte Read gives.
  virtual std::int64_t Position() const { return position_; }
  // Steps Position() over `n` bytes that ReadAt has read.
  virtual void Moved(std::int64_t n) { position_ += n; }

  [[nodiscard]] std::int32_t Read(void* area, std::int32_t count) override;

 private:
  std::int64_t position_ = 0;
};

class QUARNEL_API ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `count` bytes; false when any of them cannot be written.
  [[nodiscard]] virtual bool Write(const void* area, std::size_t count) = 0;
  // Writes the spans in order; a sink that can do so in one call overrides it.
  [[nodiscard]] virtual bool WriteGathered(const ByteSpan* spans, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      if (!Write(spans[i].data, spans[i].count)) return false;
    return true;
  }
};

// Bytes in memory, read from the start. The caller keeps them alive.
class QUARNEL_API MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  [[nodiscard]] std::int32_t Read(void* area, std::int32_t count) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(size_ - position_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Appends what is written to a vector the caller owns.
class QUARNEL_API MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  [[nodiscard]] bool Write(const void* area, std::size_t count) override;

 private:
  std::vector<std::uint8_t>& bytes_;
};

}  // namespace quarnel
