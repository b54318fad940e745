// An input of unknown length (a pipe), held in a spool file until its end
// is reached: a container's header records the plain size before the data.
#pragma once

#include <quarnel/byte_stream.h>
#include <quarnel/result.h>

#include <atomic>
#include <cstdint>

#include "platform/spool_file.h"

namespace quarnel::component {

class Spool : public ByteSource {
 public:
  Spool() = default;
  ~Spool() override;  // closes the spool file, which removes it
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Copies `in` to its end into a new spool file and makes it readable from
  // its start. InputTooLarge as soon as more than 2,147,483,647 bytes came;
  // CannotOpenInput when reading fails; CannotCreateOutput when the spool
  // file cannot be made or written.
  Result take(ByteSource& in, const std::atomic<bool>& stop);

  std::int32_t Read(void* area, std::int32_t count) override;
  std::int64_t Size() const override { return left_; }

 private:
  platform::FileHandle file_ = platform::kInvalidHandle;
  std::int64_t left_ = 0;
};

}  // namespace quarnel::component
