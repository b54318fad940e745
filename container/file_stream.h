// Byte sources and sinks over open platform file handles: a file, a pipe or
// a descriptor the process was given (standard input and output).
#pragma once

#include <quarnel/byte_stream.h>

#include <cstdint>

#include "platform/file_services.h"

namespace quarnel::container {

// Reads an open handle that it does not own. `size` is what the caller knows
// of its length (pf::size of a file), -1 for a pipe.
//
// A source made `positioned` (a regular file the caller opened, read from
// its start) reads at offsets, all of them, so that parts further on can be
// read by other threads at once with ReadAt.
class FileSource : public PositionedSource {
 public:
  explicit FileSource(platform::FileHandle handle, std::int64_t size = -1, bool positioned = false)
      : handle_(handle), left_(size), positioned_(positioned) {}
  std::int32_t Read(void* area, std::int32_t count) override;
  std::int64_t Size() const override { return left_; }
  std::intptr_t Handle() const override { return handle_; }

  bool Positioned() const override { return positioned_; }
  // Safe on several threads at once; changes nothing of the source.
  std::int32_t ReadAt(void* area, std::int32_t count, std::int64_t offset) const override {
    return platform::read_at(handle_, area, count, offset);
  }
  void Moved(std::int64_t n) override;

 private:
  platform::FileHandle handle_;
  std::int64_t left_;
  bool positioned_;
};

// Writes an open handle that it does not own; records go in gathered writes.
// A `positioned` sink (a new regular file, written from its start) writes at
// offsets, so that other threads can write parts further on with
// WriteGatheredAt; Moved steps over what they wrote.
class FileSink : public ByteSink {
 public:
  explicit FileSink(platform::FileHandle handle, bool positioned = false)
      : handle_(handle), positioned_(positioned) {}
  bool Write(const void* area, std::size_t count) override;
  bool WriteGathered(const ByteSpan* spans, std::size_t count) override;

  bool Positioned() const { return positioned_; }
  std::int64_t Position() const { return at_; }
  // Safe on several threads at once for disjoint parts.
  bool WriteGatheredAt(const ByteSpan* spans, std::size_t count, std::int64_t offset) const;
  void Moved(std::int64_t n) { at_ += n; }

 private:
  platform::FileHandle handle_;
  bool positioned_;
  std::int64_t at_ = 0;
};

}  // namespace quarnel::container
