// Where things are in a container, for a program that reads one apart
// from the component (a tool that reports where damage starts, or where a
// container ends before the bytes appended to it). The format is fixed:
// these values never change.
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
//
// Every integer is 32 bits little-endian, and there are no gaps.
#pragma once

#include <cstdint>

namespace quarnel {

// The container's first 8 bytes (no terminating zero in the file).
inline constexpr char kContainerSignature[] = "HVQR3000";
inline constexpr std::int32_t kSignatureLength = 8;
inline constexpr std::int32_t kKeyCheckOffset = 8;
inline constexpr std::int32_t kModeTagOffset = 16;
inline constexpr std::int32_t kDateOffset = 19;
inline constexpr std::int32_t kNameLengthOffset = 27;
inline constexpr std::int32_t kNameOffset = 31;
// The header without the name; the fields after the name follow at 31 + n.
inline constexpr std::int32_t kHeaderFixedLength = 43;
// A record's length field, before its data padded to whole 8-byte blocks.
inline constexpr std::int32_t kRecordLengthField = 4;
inline constexpr std::int32_t kTrailerLength = 8;

// Where the record that holds plain byte `plain` starts (at the plain size:
// where the trailer starts) in a container whose name field is `name_length`
// bytes and whose records were laid out as the component lays them out: full
// chunks of `buffer_size` plain bytes (a multiple of 8, above 0), then at
// most one shorter one.
constexpr std::int64_t writer_record_offset(std::int64_t name_length, std::int32_t buffer_size,
                                            std::int64_t plain) {
  const std::int64_t full = plain / buffer_size, rest = plain % buffer_size;
  return kHeaderFixedLength + name_length + full * (kRecordLengthField + std::int64_t{buffer_size}) +
         (rest == 0 ? 0 : kRecordLengthField + (rest + 7) / 8 * 8);
}

}  // namespace quarnel
