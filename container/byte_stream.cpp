// The memory and file kinds of byte source and sink.
#include <quarnel/byte_stream.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "container/file_stream.h"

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

std::int32_t FileSource::Read(void* area, std::int32_t count) {
  if (positioned_) return PositionedSource::Read(area, count);
  const std::int32_t got = platform::read(handle_, area, count);
  if (got > 0) Moved(got);
  return got;
}

std::int32_t FileSource::ReadAt(void* area, std::int32_t count, std::int64_t offset) const {
  return platform::read_at(handle_, area, count, offset);
}

void FileSource::Moved(std::int64_t n) {
  PositionedSource::Moved(n);
  // A negative left_ stays as it is. Stopping at 0 keeps a known length from turning into that
  // case: 5 left and 8 read gives 0, not -3.
  if (left_ >= 0) left_ = std::max<std::int64_t>(0, left_ - n);
}

bool FileSink::Write(const void* area, std::size_t count) {
  if (positioned_) {
    const ByteSpan span{area, count};
    return WriteGathered(&span, 1);
  }
  const auto* p = static_cast<const std::uint8_t*>(area);
  while (count > 0) {
    // One platform write takes a 32-bit count, so 5,000,000,000 bytes go as two pieces of
    // 2,147,483,647 and one of 705,032,706.
    const std::size_t piece = std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max());
    if (!platform::write(handle_, p, static_cast<std::int32_t>(piece))) return false;
    p += piece;
    count -= piece;
  }
  return true;
}

bool FileSink::WriteGathered(const ByteSpan* spans, std::size_t count) {
  if (positioned_) {
    // The position moves only after the whole gathered write has succeeded; on failure it stays at
    // the start of the spans.
    if (!WriteGatheredAt(spans, count, at_)) return false;
    for (std::size_t i = 0; i < count; ++i) Moved(static_cast<std::int64_t>(spans[i].count));
    return true;
  }
  return platform::write_gathered(handle_, spans, count);
}

bool FileSink::WriteGatheredAt(const ByteSpan* spans, std::size_t count, std::int64_t offset) const {
  return platform::write_gathered_at(handle_, spans, count, offset);
}

}  // namespace quarnel
