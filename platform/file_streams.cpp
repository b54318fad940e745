// The byte sources and sinks over open files (<quarnel/file_streams.h>),
// on the platform's file services.
#include <quarnel/file_streams.h>

#include <algorithm>
#include <limits>

#include "platform/file_services.h"

namespace quarnel {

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
  if (left_ >= 0) left_ = std::max<std::int64_t>(0, left_ - n);
}

bool FileSink::Write(const void* area, std::size_t count) {
  if (positioned_) {
    const ByteSpan span{area, count};
    return WriteGathered(&span, 1);
  }
  const auto* p = static_cast<const std::uint8_t*>(area);
  while (count > 0) {
    const std::size_t piece = std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max());
    if (!platform::write(handle_, p, static_cast<std::int32_t>(piece))) return false;
    p += piece;
    count -= piece;
  }
  return true;
}

bool FileSink::WriteGathered(const ByteSpan* spans, std::size_t count) {
  if (positioned_) {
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
