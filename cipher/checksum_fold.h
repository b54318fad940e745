// Carry-less multiplication folding for the component's checksum.
//
// The checksum of a message M (with the seed XORed into its first four
// bytes) is M(x)·x^32 mod P(x), the message read as one polynomial whose
// first bit is the highest power. Any 128-bit piece A of the message that
// is followed by d more bits contributes A·x^d; splitting A into its high
// and low 64 bits H and L, A·x^d ≡ H·(x^(d+64) mod P) + L·(x^d mod P),
// two carry-less products of under 96 bits. Folding so moves every piece
// onto the piece d bits later without changing the checksum, until one
// 128-bit value is left; its 16 bytes then go through the table path like
// any message bytes. Nothing is reflected: bit i of a register is the
// coefficient of x^i, so the products need no shift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/checksum.h"

namespace quarnel::cipher {

// x^n mod P as a 32-bit remainder.
consteval std::uint32_t x_pow_mod(unsigned n) {
  std::uint64_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (std::uint64_t{1} << 32)) r ^= (std::uint64_t{1} << 32) | CRCPolynomial;
  }
  return static_cast<std::uint32_t>(r);
}

// The two multipliers that move a 128-bit piece d bits on: low lane for L,
// high lane for H.
struct FoldConstants {
  std::uint64_t lo, hi;
};
consteval FoldConstants fold_by(unsigned bits) {
  return {x_pow_mod(bits), x_pow_mod(bits + 64)};
}

// The processor-specific folding paths (each in its own file, built with
// its instruction set only). Inputs shorter than a few 16-byte pieces go
// straight to the table path.
std::uint32_t crc_pclmul(std::uint32_t crc, std::span<const std::uint8_t> data);
std::uint32_t crc_vpclmul(std::uint32_t crc, std::span<const std::uint8_t> data);

}  // namespace quarnel::cipher
