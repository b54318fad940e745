// Sequential byte sources and sinks: what the container writer reads plain
// bytes from and writes container bytes to, and what the reader reads a
// container from and writes the plain bytes to. No seeking: a source is read
// from its start to its end once, a sink is written in order.
//
// Files are one kind (the file operations use them), memory is another
// (MemorySource, MemorySink), and an application may give its own: a
// network connection, a database field, a pipe.
#pragma once

#include <quarnel/export.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel {

class QUARNEL_API ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `count` bytes into `area` and returns how many it read:
  // fewer than `count` only at the end of the bytes, -1 when reading fails.
  virtual std::int32_t Read(void* area, std::int32_t count) = 0;
  // How many bytes the source holds from where it stands, or -1 when that is
  // not known before the end is reached (a pipe).
  virtual std::int64_t Size() const { return -1; }
  // The platform's handle of the open file the bytes come from, or -1. An
  // operation that writes a named output refuses an output that is this file.
  virtual std::intptr_t Handle() const { return -1; }
};

// Bytes laid one after the other by one write.
struct ByteSpan {
  const void* data;
  std::size_t count;
};

class QUARNEL_API ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `count` bytes; false when any of them cannot be written.
  virtual bool Write(const void* area, std::size_t count) = 0;
  // Writes the spans in order; a sink that can do so in one call overrides it.
  virtual bool WriteGathered(const ByteSpan* spans, std::size_t count) {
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
  std::int32_t Read(void* area, std::int32_t count) override;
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
  bool Write(const void* area, std::size_t count) override;

 private:
  std::vector<std::uint8_t>& bytes_;
};

}  // namespace quarnel
