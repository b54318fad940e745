// The memory kinds of byte source and sink, and the positioned source's
// read (the file kinds are the platform layer's: platform/file_streams.cpp).
#include <quarnel/byte_stream.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace quarnel {

std::int32_t PositionedSource::Read(void* area, std::int32_t count) {
  const std::int32_t got = ReadAt(area, count, Position());
  // A count above what was asked is passed on without moving the position, so the caller can still
  // see it and refuse it.
  if (got > 0 && got <= count) Moved(got);
  return got;
}

std::int32_t MemorySource::Read(void* area, std::int32_t count) {
  if (count <= 0) return 0;
  // A negative count has returned already, since the cast would make it huge. With 10 bytes,
  // position 8 and a count of 5, this gives 2.
  const std::size_t n = std::min(static_cast<std::size_t>(count), size_ - position_);
  if (n > 0) std::memcpy(area, data_ + position_, n);
  position_ += n;
  return static_cast<std::int32_t>(n);
}

bool MemorySink::Write(const void* area, std::size_t count) {
  if (count == 0) return true;
  try {
    const auto* p = static_cast<const std::uint8_t*>(area);
    bytes_.insert(bytes_.end(), p, p + count);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace quarnel
