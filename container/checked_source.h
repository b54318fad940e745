// A caller's source as the operations read it. A short read is asked again
// for the rest until the count is there or a read gives 0 (the end); a count
// above what was asked, or below -1, is a failed read, and a failed read is
// remembered so that the operation can report it. The bytes handed out are
// counted, for the size of a container read from a source that does not
// know its own. A positioned source stays positioned through it.
#pragma once

#include <quarnel/byte_stream.h>

#include <atomic>
#include <cstdint>

namespace quarnel::container {

class CheckedSource final : public PositionedSource {
 public:
  explicit CheckedSource(ByteSource& in) : in_(in), at_(dynamic_cast<PositionedSource*>(&in)) {}

  std::int32_t Read(void* area, std::int32_t count) override;
  std::int64_t Size() const override { return in_.Size(); }
  std::int64_t Handle() const override { return in_.Handle(); }

  bool Positioned() const override { return at_ != nullptr && at_->Positioned(); }
  std::int32_t ReadAt(void* area, std::int32_t count, std::int64_t offset) const override;
  std::int64_t Position() const override { return at_ != nullptr ? at_->Position() : read_; }
  void Moved(std::int64_t n) override;

  // Whether a read failed or gave a count out of range.
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  // The bytes handed out so far.
  std::int64_t read() const { return read_; }

 private:
  ByteSource& in_;
  PositionedSource* at_;  // `in_` when it can be read at offsets
  std::int64_t read_ = 0;
  mutable std::atomic<bool> failed_{false};
};

}  // namespace quarnel::container
