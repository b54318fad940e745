// The round function and the single-block encipherment as inline code, for
// the block routines and for the key setting, whose 521 dependent
// encipherments would otherwise pass both halves through memory at every
// call.
#pragma once

#include <cstdint>

#include "cipher/block_core.h"
#include "cipher/round_x86.h"

namespace quarnel::cipher {

// Box 1 by the least significant byte, box 4 by the most significant.
inline std::uint32_t round_function(const std::uint32_t* box, std::uint32_t x) {
  return ((box[x & 0xFF] + box[256 + ((x >> 8) & 0xFF)]) ^ box[512 + ((x >> 16) & 0xFF)]) +
         box[768 + (x >> 24)];
}

// y ^= F(x), the step every fast routine is made of.
inline void add_round(const std::uint32_t* box, std::uint32_t x, std::uint32_t& y) {
#if defined(QUARNEL_ROUND_X86)
  round_x86(box, x, y);
#else
  y ^= round_function(box, x);
#endif
}

// The P word of each round is XORed into the half that the round updates
// before F is ready, so the chain through a block is the sixteen F
// evaluations and one XOR each, nothing else.
inline void encipher_inline(const CipherState& s, std::uint32_t& left, std::uint32_t& right) {
  const std::uint32_t* p = s.FPBox;
  const std::uint32_t* box = s.FSBox;
  std::uint32_t l = left ^ p[0], r = right;
  for (int i = 0; i < 16; i += 2) {
    r ^= p[i + 1];
    add_round(box, l, r);
    l ^= p[i + 2];  // p[16] for the last pass: the output whitening of the right half
    add_round(box, r, l);
  }
  left = r ^ p[17];
  right = l;
}

}  // namespace quarnel::cipher
