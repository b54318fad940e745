// The component's checksum: CRC-32 over the polynomial 0x04C11DB7, most
// significant bit first, not reflected, no final XOR, started at 0x98765432
// in every chain (CRC-32/MPEG-2 with another seed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarnel::cipher {

inline constexpr std::uint32_t CRCPolynomial = 0x04C11DB7u;
inline constexpr std::uint32_t kChecksumSeed = 0x98765432u;

// The register times x, reduced by the polynomial: the bit shifted out of
// the top is the x^32 term. Every bitwise step of the checksum is this one.
constexpr std::uint32_t times_x(std::uint32_t r) {
  return (r & 0x8000'0000u) ? (r << 1) ^ CRCPolynomial : r << 1;
}

// The standard MSB-first table: entry n is the CRC of the byte n alone,
// starting from zero.
consteval std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n << 24;
    for (int bit = 0; bit < 8; ++bit) c = times_x(c);
    table[n] = c;
  }
  return table;
}

// The definition, bit by bit. Slow and obviously right.
std::uint32_t crc_reference(std::uint32_t crc, std::span<const std::uint8_t> data);

// One table lookup per byte, as the component's table defines it.
std::uint32_t crc_bytewise(std::uint32_t crc, std::span<const std::uint8_t> data);

// Eight bytes per step through eight tables: same answer, shorter chain.
std::uint32_t crc_sliced(std::uint32_t crc, std::span<const std::uint8_t> data);

// The fastest path this build and this processor offer: carry-less
// multiplication folding where the processor has it, else crc_sliced.
std::uint32_t crc_update(std::uint32_t crc, std::span<const std::uint8_t> data);

// Every path this build and this processor can run, the table paths first;
// the tests hold each of them to crc_reference.
using CrcRoutine = std::uint32_t (*)(std::uint32_t crc, std::span<const std::uint8_t> data);
struct CrcPath {
  const char* name;
  CrcRoutine run;
};
std::vector<CrcPath> crc_paths();

// The checksum of A followed by B, from the checksum of A (any start value)
// and the checksum of B started from zero: the register of A moves on by
// B's length, and the checksum is linear. Lets pieces be summed apart.
std::uint32_t crc_combine(std::uint32_t crc_a, std::uint32_t crc_b_from_zero, std::uint64_t length_b);

// The same, with the move over B's length worked out once for many pieces
// of one length.
struct CrcShift {
  std::uint32_t factor;  // x^(8·length) mod P
};
CrcShift crc_shift_for(std::uint64_t length);
std::uint32_t crc_combine(std::uint32_t crc_a, std::uint32_t crc_b_from_zero, CrcShift shift_b);

}  // namespace quarnel::cipher
