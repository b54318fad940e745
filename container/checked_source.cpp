#include "container/checked_source.h"

#include <cstddef>

namespace quarnel::container {

namespace {

// Reads until `count` bytes are there or `read_once` gives 0; -1 when it
// fails or gives a count that is not one of 0 to what was asked.
template <class ReadOnce>
std::int32_t read_whole(void* area, std::int32_t count, std::atomic<bool>& failed, ReadOnce read_once) {
  auto* p = static_cast<std::uint8_t*>(area);
  std::int32_t got = 0;
  while (got < count) {
    const std::int32_t n = read_once(p + got, count - got, got);
    if (n == 0) break;
    if (n < 0 || n > count - got) {
      failed.store(true, std::memory_order_relaxed);
      return -1;
    }
    got += n;
  }
  return got;
}

}  // namespace

std::int32_t CheckedSource::Read(void* area, std::int32_t count) {
  const std::int32_t got = read_whole(
      area, count, failed_, [this](std::uint8_t* p, std::int32_t n, std::int32_t) { return in_.Read(p, n); });
  if (got > 0) read_ += got;
  return got;
}

std::int32_t CheckedSource::ReadAt(void* area, std::int32_t count, std::int64_t offset) const {
  return read_whole(area, count, failed_, [this, offset](std::uint8_t* p, std::int32_t n, std::int32_t done) {
    return at_->ReadAt(p, n, offset + done);
  });
}

void CheckedSource::Moved(std::int64_t n) {
  if (at_ != nullptr) at_->Moved(n);
  read_ += n;
}

}  // namespace quarnel::container
