#include "component/spool.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

namespace quarnel::component {

namespace pf = quarnel::platform;

Spool::~Spool() {
  if (file_ != pf::kInvalidHandle) pf::close(file_);
}

Result Spool::take(ByteSource& in, const std::atomic<bool>& stop) {
  constexpr std::int32_t kPiece = 1 << 20;
  std::unique_ptr<std::uint8_t[]> piece(new (std::nothrow) std::uint8_t[kPiece]);
  if (!piece) return OutOfMemory;
  file_ = pf::create_spool_file();
  if (file_ == pf::kInvalidHandle) return CannotCreateOutput;
  std::int64_t total = 0;
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) return Stopped;
    const std::int32_t got = in.Read(piece.get(), kPiece);
    if (got < 0) return CannotOpenInput;
    total += got;
    if (total > std::numeric_limits<std::int32_t>::max()) return InputTooLarge;
    if (got > 0 && !pf::write(file_, piece.get(), got)) return CannotCreateOutput;
    if (got < kPiece) break;
  }
  if (!pf::rewind(file_)) return CannotCreateOutput;
  left_ = total;
  return Ok;
}

std::int32_t Spool::Read(void* area, std::int32_t count) {
  const std::int32_t got =
      pf::read(file_, area, static_cast<std::int32_t>(std::min<std::int64_t>(count, left_)));
  if (got > 0) left_ -= got;
  return got;
}

}  // namespace quarnel::component
