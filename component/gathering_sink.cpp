#include "component/gathering_sink.h"

#include <cstring>

namespace quarnel::component {

bool GatheringSink::Write(const void* area, std::size_t count) {
  const ByteSpan span{area, count};
  return WriteGathered(&span, 1);
}

bool GatheringSink::WriteGathered(const ByteSpan* spans, std::size_t count) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += spans[i].count;
  if (total <= kMostHeld - held_.size()) {
    if (held_.capacity() == 0) held_.reserve(kMostHeld);
    for (std::size_t i = 0; i < count; ++i) {
      const auto* p = static_cast<const std::uint8_t*>(spans[i].data);
      held_.insert(held_.end(), p, p + spans[i].count);
    }
    return true;
  }
  if (held_.empty()) return out_.WriteGathered(spans, count);
  std::vector<ByteSpan> all;
  all.reserve(count + 1);
  all.push_back({held_.data(), held_.size()});
  all.insert(all.end(), spans, spans + count);
  const bool written = out_.WriteGathered(all.data(), all.size());
  held_.clear();
  return written;
}

bool GatheringSink::Flush() {
  if (held_.empty()) return true;
  const ByteSpan span{held_.data(), held_.size()};
  const bool written = out_.WriteGathered(&span, 1);
  held_.clear();
  return written;
}

}  // namespace quarnel::component
