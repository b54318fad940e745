// The writes of one container into a file, gathered: the header, the
// trailer and the records of a small container are held and go out with the
// next large write or at the end, so that a small file is written in one
// system call instead of one for each part.
#pragma once

#include <quarnel/byte_stream.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel::component {

class GatheringSink : public ByteSink {
 public:
  explicit GatheringSink(ByteSink& out) : out_(out) {}

  [[nodiscard]] bool Write(const void* area, std::size_t count) override;
  [[nodiscard]] bool WriteGathered(const ByteSpan* spans, std::size_t count) override;

  // Writes what is held; false when that write failed.
  [[nodiscard]] bool Flush();

 private:
  // Up to this much is copied and held; a larger write goes out at once,
  // with what is held before it in the same call.
  static constexpr std::size_t kMostHeld = 64 * 1024;

  ByteSink& out_;
  std::vector<std::uint8_t> held_;
};

}  // namespace quarnel::component
