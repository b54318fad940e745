#include "cli/preread_container.h"

#include <quarnel/container_layout.h>
#include <quarnel/limits.h>

#include <algorithm>
#include <cstring>

#include "cli/support/files.h"

namespace quarnel::cli {
namespace {

constexpr auto kNameLengthAt = static_cast<std::size_t>(kNameLengthOffset);
constexpr auto kNameAt = static_cast<std::size_t>(kNameOffset);

}  // namespace

PrereadContainer::PrereadContainer(const std::string& path) {
  handle_ = support::open_input_file(path, &open_error_);
  if (handle_ == kInvalidHandle) return;
  FileSource in(handle_);
  // Reads until `size` bytes are there or the stream ends.
  auto read_up_to = [&](std::size_t size) {
    while (head_.size() < size && !failed_) {
      const std::size_t had = head_.size();
      head_.resize(size);
      const std::int32_t got = in.Read(head_.data() + had, static_cast<std::int32_t>(size - had));
      if (got < 0) failed_ = true;
      head_.resize(had + static_cast<std::size_t>(std::max(got, 0)));
      if (got <= 0) break;
    }
    return head_.size() == size;
  };
  if (!read_up_to(kNameAt) || std::memcmp(head_.data(), kContainerSignature, kSignatureLength) != 0) return;
  const std::int32_t n = static_cast<std::int32_t>(
      std::uint32_t{head_[kNameLengthAt]} | std::uint32_t{head_[kNameLengthAt + 1]} << 8 |
      std::uint32_t{head_[kNameLengthAt + 2]} << 16 | std::uint32_t{head_[kNameLengthAt + 3]} << 24);
  if (n < 0 || n > kMaxNameLength || !read_up_to(kNameAt + static_cast<std::size_t>(n))) return;
  const auto* name = reinterpret_cast<const char*>(head_.data() + kNameAt);
  stored_.assign(name, strnlen(name, static_cast<std::size_t>(n)));
}

PrereadContainer::~PrereadContainer() {
  if (handle_ != kInvalidHandle) support::close_file(handle_);
}

std::int32_t PrereadContainer::Read(void* area, std::int32_t count) {
  if (count <= 0) return 0;
  auto* p = static_cast<std::uint8_t*>(area);
  const std::size_t from_head = std::min(head_.size() - given_, static_cast<std::size_t>(count));
  std::memcpy(p, head_.data() + given_, from_head);
  given_ += from_head;
  if (from_head == static_cast<std::size_t>(count)) return count;
  // The bytes read before the failure go out first; the next call finds head_ used up and returns
  // -1.
  if (failed_) return from_head > 0 ? static_cast<std::int32_t>(from_head) : -1;
  FileSource in(handle_);
  const std::int32_t got = in.Read(p + from_head, count - static_cast<std::int32_t>(from_head));
  if (got < 0) return from_head > 0 ? static_cast<std::int32_t>(from_head) : -1;
  return static_cast<std::int32_t>(from_head) + got;
}

}  // namespace quarnel::cli
