// The container's layout: a header of 43 + n bytes, chunk records, and an
// 8-byte trailer, every integer 32 bits little-endian, no gaps.
//
//   header   0  signature "HVQR3000"           chunk record  0  length L (plain)
//            8  key check (signature enciphered)               4  padded L bytes, encrypted
//           16  mode tag "CBC" or "NNN"          trailer     E-8  checksum of the plain stream
//           19  encryption date (double)                     E-4  checksum of the cipher stream
//           27  name length n
//           31  original name (n bytes, no zero)
//         31+n  plain size
//         35+n  attributes
//         39+n  buffer size B
#pragma once

#include <quarnel/limits.h>

#include <array>
#include <cstdint>

namespace quarnel::container {

inline constexpr std::array<std::uint8_t, 8> kSignature = {'H', 'V', 'Q', 'R', '3', '0', '0', '0'};
inline constexpr std::array<std::uint8_t, 3> kChainedTag = {'C', 'B', 'C'};
inline constexpr std::array<std::uint8_t, 3> kPlainTag = {'N', 'N', 'N'};

inline constexpr std::int32_t kKeyCheckOffset = 8;
inline constexpr std::int32_t kModeTagOffset = 16;
inline constexpr std::int32_t kDateOffset = 19;
inline constexpr std::int32_t kNameLengthOffset = 27;
inline constexpr std::int32_t kNameOffset = 31;
// The header without the name; the fields after the name follow at 31 + n.
inline constexpr std::int32_t kHeaderFixedLength = 43;
// Header bytes that the decryption's consumed-bytes count starts from: all
// but the buffer size field.
inline constexpr std::int32_t kCountedHeaderLength = 39;
inline constexpr std::int32_t kTrailerLength = 8;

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
