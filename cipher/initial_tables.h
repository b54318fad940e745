// The fixed tables that every key setting starts from: the successive 32-bit
// words of the hexadecimal fraction of pi (P-array words 1..18, then the four
// S-boxes of 256 words each). Shared by all instances, never written.
#pragma once

#include <array>
#include <cstdint>

namespace quarnel::cipher {

extern const std::array<std::uint32_t, 18> pinit;
extern const std::array<std::uint32_t, 256> s1init;
extern const std::array<std::uint32_t, 256> s2init;
extern const std::array<std::uint32_t, 256> s3init;
extern const std::array<std::uint32_t, 256> s4init;

}  // namespace quarnel::cipher
