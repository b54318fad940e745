// The container's layout (<quarnel/container_layout.h> draws it) as the
// reader and the writer use it.
#pragma once

#include <quarnel/container_layout.h>
#include <quarnel/limits.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarnel::container {

inline constexpr std::array<std::uint8_t, 8> kSignature = {'H', 'V', 'Q', 'R', '3', '0', '0', '0'};
static_assert(
    [] {
      for (std::size_t i = 0; i < kSignature.size(); ++i)
        if (kSignature[i] != static_cast<std::uint8_t>(kContainerSignature[i])) return false;
      return sizeof kContainerSignature == kSignature.size() + 1;
    }(),
    "the public signature is the reader's");
inline constexpr std::array<std::uint8_t, 3> kChainedTag = {'C', 'B', 'C'};
inline constexpr std::array<std::uint8_t, 3> kPlainTag = {'N', 'N', 'N'};

using quarnel::kDateOffset;
using quarnel::kHeaderFixedLength;
using quarnel::kKeyCheckOffset;
using quarnel::kModeTagOffset;
using quarnel::kNameLengthOffset;
using quarnel::kNameOffset;
using quarnel::kTrailerLength;
// Header bytes that the decryption's consumed-bytes count starts from: all
// but the buffer size field.
inline constexpr std::int32_t kCountedHeaderLength = 39;

// A reader holds the name in 256 bytes and a terminating zero.
using quarnel::kMaxNameLength;
inline constexpr std::int32_t kMaxHeaderLength = kHeaderFixedLength + kMaxNameLength;

// A writer's buffer size is a multiple of kBufferSizeStep (the component
// brings every requested size onto it); a reader accepts any multiple of 8.
using quarnel::kBufferSizeStep;
using quarnel::kMaxBufferSize;
using quarnel::kMinBufferSize;

// The smallest multiple of 8 not below `len` (0 <= len <= kMaxBufferSize).
constexpr std::int32_t padded_length(std::int32_t len) {
  return (len + 7) / 8 * 8;
}

// A reader accepts any multiple of 8 from 1024 to 65536, so that every
// chunk, padded, fits the buffer it allocates.
constexpr bool buffer_size_acceptable(std::int32_t b) {
  return readable_buffer_size(b);
}

}  // namespace quarnel::container
