#include "container/writer.h"

#include <cstring>

#include "base/bytes.h"

namespace quarnel::container {

std::int32_t lay_out_header(const Header& h, std::array<std::uint8_t, kMaxHeaderLength>& area) {
  const std::int32_t n = h.name.length;
  std::uint8_t* p = area.data();
  std::memcpy(p, kSignature.data(), 8);
  std::memcpy(p + kKeyCheckOffset, h.key_check.data(), 8);
  std::memcpy(p + kModeTagOffset, (h.chained ? kChainedTag : kPlainTag).data(), 3);
  base::store_double_le(p + kDateOffset, h.encryption_date);
  base::store32_le(p + kNameLengthOffset, static_cast<std::uint32_t>(n));
  if (n > 0) std::memcpy(p + kNameOffset, h.name.bytes.data(), static_cast<std::size_t>(n));
  base::store32_le(p + kNameOffset + n, static_cast<std::uint32_t>(h.plain_size));
  base::store32_le(p + kNameOffset + n + 4, static_cast<std::uint32_t>(h.attributes));
  base::store32_le(p + kNameOffset + n + 8, static_cast<std::uint32_t>(h.buffer_size));
  return kHeaderFixedLength + n;
}

}  // namespace quarnel::container
