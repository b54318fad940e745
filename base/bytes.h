// The one place where bytes become words. Every word of a block, a key, a
// checksum or a container field is little-endian; nothing else in the
// project casts bytes to words. Part of the bottom vocabulary that the
// cipher, the container format and the platform layer share.
#pragma once

#include <cstdint>
#include <cstring>

namespace quarnel::base {

inline std::uint32_t load32_le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

inline void store32_le(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint64_t load64_le(const std::uint8_t* p) {
  return std::uint64_t{load32_le(p)} | std::uint64_t{load32_le(p + 4)} << 32;
}

inline void store64_le(std::uint8_t* p, std::uint64_t v) {
  store32_le(p, static_cast<std::uint32_t>(v));
  store32_le(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// An IEEE 754 double as its eight little-endian bytes (the container's date).
inline double load_double_le(const std::uint8_t* p) {
  const std::uint64_t bits = load64_le(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

inline void store_double_le(std::uint8_t* p, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  store64_le(p, bits);
}

}  // namespace quarnel::base
