// Byte sources and sinks over open platform file handles: a file, a pipe or
// a descriptor the process was given (standard input and output).
#pragma once

#include <quarnel/byte_stream.h>

#include <cstdint>

#include "platform/file_services.h"

namespace quarnel::container {

// Reads an open handle that it does not own. `size` is what the caller knows
// of its length (pf::size of a file), -1 for a pipe.
class FileSource : public ByteSource {
 public:
  explicit FileSource(platform::FileHandle handle, std::int64_t size = -1) : handle_(handle), left_(size) {}
  std::int32_t Read(void* area, std::int32_t count) override;
  std::int64_t Size() const override { return left_; }
  std::intptr_t Handle() const override { return handle_; }

 private:
  platform::FileHandle handle_;
  std::int64_t left_;
};

// Writes an open handle that it does not own; records go in gathered writes.
class FileSink : public ByteSink {
 public:
  explicit FileSink(platform::FileHandle handle) : handle_(handle) {}
  bool Write(const void* area, std::size_t count) override;
  bool WriteGathered(const ByteSpan* spans, std::size_t count) override;

 private:
  platform::FileHandle handle_;
};

}  // namespace quarnel::container
