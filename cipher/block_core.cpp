#include "cipher/block_core.h"

#include <utility>

#include "cipher/bytes.h"

namespace quarnel {
namespace {

// Box 1 by the least significant byte, box 4 by the most significant.
inline std::uint32_t round_function(const std::uint32_t* box, std::uint32_t x) {
  return ((box[x & 0xFF] + box[256 + ((x >> 8) & 0xFF)]) ^ box[512 + ((x >> 16) & 0xFF)]) +
         box[768 + (x >> 24)];
}

}  // namespace

void encipher_reference(const TCipherState& s, std::uint32_t& left, std::uint32_t& right) {
  std::uint32_t l = left, r = right;
  for (int i = 0; i < 16; ++i) {
    l ^= s.FPBox[i];
    r ^= round_function(s.FSBox, l);
    std::swap(l, r);
  }
  std::swap(l, r);  // undo the last exchange
  r ^= s.FPBox[16];
  l ^= s.FPBox[17];
  left = l;
  right = r;
}

void decipher_reference(const TCipherState& s, std::uint32_t& left, std::uint32_t& right) {
  std::uint32_t l = left, r = right;
  for (int i = 17; i > 1; --i) {
    l ^= s.FPBox[i];
    r ^= round_function(s.FSBox, l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= s.FPBox[1];
  l ^= s.FPBox[0];
  left = l;
  right = r;
}

void encipher_one(const TCipherState& s, std::uint32_t& left, std::uint32_t& right) {
  const std::uint32_t* p = s.FPBox;
  const std::uint32_t* box = s.FSBox;
  std::uint32_t l = left, r = right;
  for (int i = 0; i < 16; i += 2) {
    l ^= p[i];
    r ^= round_function(box, l);
    r ^= p[i + 1];
    l ^= round_function(box, r);
  }
  left = r ^ p[17];
  right = l ^ p[16];
}

void decipher_one(const TCipherState& s, std::uint32_t& left, std::uint32_t& right) {
  const std::uint32_t* p = s.FPBox;
  const std::uint32_t* box = s.FSBox;
  std::uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= p[i];
    r ^= round_function(box, l);
    r ^= p[i - 1];
    l ^= round_function(box, r);
  }
  left = r ^ p[0];
  right = l ^ p[1];
}

namespace {

// Plain mode and every decryption have no chain between blocks, so four
// blocks run at once and their S-box loads overlap. CBC encryption cannot:
// each block waits for the cipher text of the one before.
template <bool Decipher>
inline void cipher_four(const TCipherState& s, std::uint32_t (&l)[4], std::uint32_t (&r)[4]) {
  const std::uint32_t* p = s.FPBox;
  const std::uint32_t* box = s.FSBox;
  for (int pass = 0; pass < 8; ++pass) {
    const std::uint32_t k0 = Decipher ? p[17 - 2 * pass] : p[2 * pass];
    const std::uint32_t k1 = Decipher ? p[16 - 2 * pass] : p[2 * pass + 1];
    for (int j = 0; j < 4; ++j) l[j] ^= k0;
    for (int j = 0; j < 4; ++j) r[j] ^= round_function(box, l[j]);
    for (int j = 0; j < 4; ++j) r[j] ^= k1;
    for (int j = 0; j < 4; ++j) l[j] ^= round_function(box, r[j]);
  }
  const std::uint32_t out_l = Decipher ? p[0] : p[17];
  const std::uint32_t out_r = Decipher ? p[1] : p[16];
  for (int j = 0; j < 4; ++j) {
    const std::uint32_t t = l[j];
    l[j] = r[j] ^ out_l;
    r[j] = t ^ out_r;
  }
}

template <bool Decipher>
void cipher_blocks_plain(const TCipherState& s, std::uint8_t* p, std::size_t blocks) {
  for (; blocks >= 4; blocks -= 4, p += 32) {
    std::uint32_t l[4], r[4];
    for (int j = 0; j < 4; ++j) {
      l[j] = load32_le(p + 8 * j);
      r[j] = load32_le(p + 8 * j + 4);
    }
    cipher_four<Decipher>(s, l, r);
    for (int j = 0; j < 4; ++j) {
      store32_le(p + 8 * j, l[j]);
      store32_le(p + 8 * j + 4, r[j]);
    }
  }
  for (; blocks > 0; --blocks, p += 8) {
    std::uint32_t l = load32_le(p), r = load32_le(p + 4);
    if constexpr (Decipher) {
      decipher_one(s, l, r);
    } else {
      encipher_one(s, l, r);
    }
    store32_le(p, l);
    store32_le(p + 4, r);
  }
}

}  // namespace

void encrypt_blocks_plain(const TCipherState& s, std::uint8_t* p, std::size_t blocks) {
  cipher_blocks_plain<false>(s, p, blocks);
}

void decrypt_blocks_plain(const TCipherState& s, std::uint8_t* p, std::size_t blocks) {
  cipher_blocks_plain<true>(s, p, blocks);
}

void encrypt_blocks_chained(const TCipherState& s, std::uint8_t* p, std::size_t blocks,
                            TCipherBlock& chain) {
  std::uint32_t cl = chain.l1, cr = chain.l2;
  for (; blocks > 0; --blocks, p += 8) {
    cl ^= load32_le(p);
    cr ^= load32_le(p + 4);
    encipher_one(s, cl, cr);
    store32_le(p, cl);
    store32_le(p + 4, cr);
  }
  chain = {cl, cr};
}

// Each plain block needs only its own cipher block and the one before, both
// already in the buffer, so decryption runs four blocks at once like plain
// mode and XORs the previous cipher blocks in afterwards.
void decrypt_blocks_chained(const TCipherState& s, std::uint8_t* p, std::size_t blocks,
                            TCipherBlock& chain) {
  std::uint32_t pl = chain.l1, pr = chain.l2;
  for (; blocks >= 4; blocks -= 4, p += 32) {
    std::uint32_t l[4], r[4], cl[4], cr[4];
    for (int j = 0; j < 4; ++j) {
      cl[j] = l[j] = load32_le(p + 8 * j);
      cr[j] = r[j] = load32_le(p + 8 * j + 4);
    }
    cipher_four<true>(s, l, r);
    for (int j = 0; j < 4; ++j) {
      store32_le(p + 8 * j, l[j] ^ pl);
      store32_le(p + 8 * j + 4, r[j] ^ pr);
      pl = cl[j];
      pr = cr[j];
    }
  }
  for (; blocks > 0; --blocks, p += 8) {
    const std::uint32_t kl = load32_le(p), kr = load32_le(p + 4);
    std::uint32_t l = kl, r = kr;
    decipher_one(s, l, r);
    store32_le(p, l ^ pl);
    store32_le(p + 4, r ^ pr);
    pl = kl;
    pr = kr;
  }
  chain = {pl, pr};
}

}  // namespace quarnel
