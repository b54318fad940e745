// What the three file operations share: the I/O buffer, the progress step
// and the end of an operation.
#include <quarnel/quarnel.h>

#include <limits>
#include <new>

#include "component/operations.h"
#include "platform/file_services.h"
#include "platform/system_error.h"

namespace quarnel::component {

// Zero-filled, so that no byte of earlier memory can reach a container's pad
// bytes: the same input, key, name, date and attributes always give the
// same container.
bool Operations::AllocateBuffer(TQuarnel& q) {
  q.FBuffer.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(q.FBufferSize)]());
  return q.FBuffer != nullptr;
}

// Up to 1,000,000 bytes the position is (in × 100) / size; above, both are
// taken in thousands first, which kept the product within 32 bits. The
// arithmetic runs in 64 bits: a decryption's byte count is a 32-bit field
// that wraps once a container passes 2,147,483,647 bytes (a damaged one, or
// a sound one of a plain file near the largest size), and its product must
// not overflow; wherever 32 bits would not overflow it gives the same
// values. A divisor of 0 (only a damaged container's plain size brings one)
// shows a full bar.
void Operations::ProgressStep(TQuarnel& q, std::int64_t BytesIn) {
  if (q.FProgressBar == nullptr) return;
  std::int64_t numerator, divisor;
  if (BytesIn <= 1'000'000) {
    numerator = BytesIn * 100;
    divisor = q.FPlainFileSize;
  } else {
    numerator = BytesIn / 1000 * 100;
    divisor = q.FPlainFileSize / 1000;
  }
  std::int64_t position = divisor == 0 ? 100 : numerator / divisor;
  if (position > std::numeric_limits<std::int32_t>::max())
    position = std::numeric_limits<std::int32_t>::max();
  if (position < std::numeric_limits<std::int32_t>::min())
    position = std::numeric_limits<std::int32_t>::min();
  q.FProgressBar->Position(static_cast<std::int32_t>(position));
}

// Every return path of a file operation ends here: the system's reason for
// a failure kept, file mode off, the input closed, the buffer released. The
// output belongs to its OutputFile, which is gone by now.
void Operations::EndFileOperation(TQuarnel& q) {
  added(q).FSystemError = platform::recorded_system_error();
  q.FFileMode = false;
  if (q.FinHandle != platform::kInvalidHandle) {
    platform::close(q.FinHandle);
    q.FinHandle = platform::kInvalidHandle;
  }
  q.FBuffer.reset();
}

}  // namespace quarnel::component
