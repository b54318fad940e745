#include "component/plain_ring.h"

#include <quarnel/wipe.h>

#include <algorithm>
#include <cstring>

#include "platform/file_services.h"

namespace quarnel::component {

PlainRing::PlainRing(std::size_t size) : area_(size), size_(size) {
  if (area_) locked_ = platform::lock_memory(area_.get(), size_);
}

PlainRing::~PlainRing() {
  if (!area_) return;
  quarnel::wipe(area_.get(), size_);
  if (locked_) platform::unlock_memory(area_.get(), size_);
}

bool PlainRing::Write(const void* area, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(area);
  std::unique_lock<std::mutex> hold(lock_);
  while (count > 0) {
    changed_.wait(hold, [this] { return held_ < size_ || reader_gone_; });
    if (reader_gone_) {
      refused_ = true;
      return false;
    }
    const std::size_t at = (start_ + held_) % size_;
    const std::size_t n = std::min({count, size_ - held_, size_ - at});
    std::memcpy(area_.get() + at, p, n);
    held_ += n;
    p += n;
    count -= n;
    changed_.notify_all();
  }
  return true;
}

std::int32_t PlainRing::Read(void* area, std::int32_t count) {
  auto* p = static_cast<std::uint8_t*>(area);
  std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0, got = 0;
  std::unique_lock<std::mutex> hold(lock_);
  while (got < wanted) {
    changed_.wait(hold, [this] { return held_ > 0 || writer_done_; });
    if (held_ == 0) break;
    const std::size_t n = std::min({wanted - got, held_, size_ - start_});
    std::memcpy(p + got, area_.get() + start_, n);
    quarnel::wipe(area_.get() + start_, n);
    start_ = (start_ + n) % size_;
    held_ -= n;
    got += n;
    changed_.notify_all();
  }
  return static_cast<std::int32_t>(got);
}

void PlainRing::writer_done() {
  const std::lock_guard<std::mutex> hold(lock_);
  writer_done_ = true;
  changed_.notify_all();
}

void PlainRing::reader_gone() {
  const std::lock_guard<std::mutex> hold(lock_);
  reader_gone_ = true;
  changed_.notify_all();
}

bool PlainRing::nothing_more() {
  std::unique_lock<std::mutex> hold(lock_);
  bool more = false;
  for (;;) {
    changed_.wait(hold, [this] { return held_ > 0 || writer_done_; });
    if (held_ == 0) return !more;
    more = true;
    quarnel::wipe(area_.get(), size_);
    start_ = held_ = 0;
    changed_.notify_all();
  }
}

bool PlainRing::refused_a_write() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return refused_;
}

}  // namespace quarnel::component
