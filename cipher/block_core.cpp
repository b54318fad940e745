#include "cipher/block_core.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "base/bytes.h"
#include "cipher/rounds.h"

namespace quarnel::cipher {
void encipher_reference(const CipherState& s, std::uint32_t& left, std::uint32_t& right) {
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

void decipher_reference(const CipherState& s, std::uint32_t& left, std::uint32_t& right) {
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

void encipher_one(const CipherState& s, std::uint32_t& left, std::uint32_t& right) {
  encipher_inline(s, left, right);
}

void decipher_one(const CipherState& s, std::uint32_t& left, std::uint32_t& right) {
  const std::uint32_t* p = s.FPBox;
  const std::uint32_t* box = s.FSBox;
  std::uint32_t l = left ^ p[17], r = right;
  for (int i = 17; i > 1; i -= 2) {
    r ^= p[i - 1];
    add_round(box, l, r);
    l ^= p[i - 2];  // p[1] for the last pass
    add_round(box, r, l);
  }
  left = r ^ p[0];
  right = l;
}

namespace {

// The four boxes as separate bases, hidden from the optimiser: given one
// base it re-adds the box offset to every byte index, one more instruction
// per load in the loop that has the most loads.
struct BoxBases {
  const std::uint32_t* b1;
  const std::uint32_t* b2;
  const std::uint32_t* b3;
  const std::uint32_t* b4;
};

inline BoxBases box_bases(const CipherState& s) {
  BoxBases b{s.FSBox, s.FSBox + 256, s.FSBox + 512, s.FSBox + 768};
#if defined(__GNUC__)
  asm("" : "+r"(b.b2), "+r"(b.b3), "+r"(b.b4));
#endif
  return b;
}

inline std::uint32_t round_function(const BoxBases& b, std::uint32_t x) {
  return ((b.b1[x & 0xFF] + b.b2[(x >> 8) & 0xFF]) ^ b.b3[(x >> 16) & 0xFF]) + b.b4[x >> 24];
}

// Plain mode and every decryption have no chain between blocks, so several
// blocks run at once and their S-box loads overlap. Six: fewer leave the
// load ports idle behind the chain's latency, more spill the halves out of
// the registers.
constexpr std::size_t kLanes = 6;

template <bool Decipher>
inline void cipher_lanes(const std::uint32_t (&p)[18], const BoxBases& b, std::uint32_t (&l)[kLanes],
                         std::uint32_t (&r)[kLanes]) {
  const std::uint32_t first = Decipher ? p[17] : p[0];
  for (std::size_t j = 0; j < kLanes; ++j) l[j] ^= first;
  for (int pass = 0; pass < 8; ++pass) {
    const std::uint32_t k1 = Decipher ? p[16 - 2 * pass] : p[2 * pass + 1];
    const std::uint32_t k2 = Decipher ? p[15 - 2 * pass] : p[2 * pass + 2];
    for (std::size_t j = 0; j < kLanes; ++j) r[j] ^= round_function(b, l[j]) ^ k1;
    for (std::size_t j = 0; j < kLanes; ++j) l[j] ^= round_function(b, r[j]) ^ k2;
  }
  const std::uint32_t last = Decipher ? p[0] : p[17];
  for (std::size_t j = 0; j < kLanes; ++j) {
    const std::uint32_t t = l[j];
    l[j] = r[j] ^ last;
    r[j] = t;
  }
}

// The blocks after the last whole group of lanes, or a run too short for
// lanes, one at a time.
template <bool Decipher>
void cipher_blocks_one_by_one(const CipherState& s, std::uint8_t* p, std::size_t blocks) {
  for (; blocks > 0; --blocks, p += 8) {
    std::uint32_t l = base::load32_le(p), r = base::load32_le(p + 4);
    if constexpr (Decipher) {
      decipher_one(s, l, r);
    } else {
      encipher_one(s, l, r);
    }
    base::store32_le(p, l);
    base::store32_le(p + 4, r);
  }
}

void encrypt_chained_one_by_one(const CipherState& s, std::uint8_t* p, std::size_t blocks,
                                TCipherBlock& chain) {
  for (; blocks > 0; --blocks, p += 8) {
    std::uint32_t l = base::load32_le(p) ^ chain.l1, r = base::load32_le(p + 4) ^ chain.l2;
    encipher_one(s, l, r);
    chain = {l, r};
    base::store32_le(p, l);
    base::store32_le(p + 4, r);
  }
}

void decrypt_chained_one_by_one(const CipherState& s, std::uint8_t* p, std::size_t blocks,
                                TCipherBlock& chain) {
  std::uint32_t pl = chain.l1, pr = chain.l2;
  for (; blocks > 0; --blocks, p += 8) {
    const std::uint32_t kl = base::load32_le(p), kr = base::load32_le(p + 4);
    std::uint32_t l = kl, r = kr;
    decipher_one(s, l, r);
    base::store32_le(p, l ^ pl);
    base::store32_le(p + 4, r ^ pr);
    pl = kl;
    pr = kr;
  }
  chain = {pl, pr};
}

template <bool Decipher>
void cipher_blocks_plain(const CipherState& s, std::uint8_t* p, std::size_t blocks) {
  const BoxBases b = box_bases(s);
  std::uint32_t k[18];  // a local copy, as in the chained encryption below
  std::copy(std::begin(s.FPBox), std::end(s.FPBox), k);
  for (; blocks >= kLanes; blocks -= kLanes, p += 8 * kLanes) {
    std::uint32_t l[kLanes], r[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
      l[j] = base::load32_le(p + 8 * j);
      r[j] = base::load32_le(p + 8 * j + 4);
    }
    cipher_lanes<Decipher>(k, b, l, r);
    for (std::size_t j = 0; j < kLanes; ++j) {
      base::store32_le(p + 8 * j, l[j]);
      base::store32_le(p + 8 * j + 4, r[j]);
    }
  }
  cipher_blocks_one_by_one<Decipher>(s, p, blocks);
}

void encrypt_plain_portable(const CipherState& s, std::uint8_t* p, std::size_t blocks) {
  cipher_blocks_plain<false>(s, p, blocks);
}

void decrypt_plain_portable(const CipherState& s, std::uint8_t* p, std::size_t blocks) {
  cipher_blocks_plain<true>(s, p, blocks);
}

// One dependent chain: each block waits for the cipher block before it.
// The previous cipher block's left half is r ^ p[17]; folding p[17] and
// p[0] into the plain word off the chain leaves a single XOR between one
// block's last round and the next block's first.
void encrypt_chained_portable(const CipherState& s, std::uint8_t* p, std::size_t blocks,
                              TCipherBlock& chain) {
  // A local copy of the P words: the stores into the buffer could alias the
  // state, and would make the compiler reload every word after each block.
  std::uint32_t k[18];
  std::copy(std::begin(s.FPBox), std::end(s.FPBox), k);
  const std::uint32_t* box = s.FSBox;
  std::uint32_t r = chain.l1 ^ k[17], l = chain.l2;
  for (; blocks > 0; --blocks, p += 8) {
    l ^= base::load32_le(p + 4);
    r ^= base::load32_le(p) ^ k[17] ^ k[0];
    // (r, l) now hold the left and right input halves, the left one whitened.
    std::uint32_t x = r, y = l;
    for (int i = 0; i < 16; i += 2) {
      y ^= k[i + 1];
      add_round(box, x, y);
      x ^= k[i + 2];
      add_round(box, y, x);
    }
    r = y;  // the cipher block is (y ^ k[17], x)
    l = x;
    base::store32_le(p, r ^ k[17]);
    base::store32_le(p + 4, l);
  }
  chain = {r ^ k[17], l};
}

// Each plain block needs only its own cipher block and the one before, both
// already in the buffer, so decryption runs several blocks at once like
// plain mode and XORs the previous cipher blocks in afterwards.
void decrypt_chained_portable(const CipherState& s, std::uint8_t* p, std::size_t blocks,
                              TCipherBlock& chain) {
  const BoxBases b = box_bases(s);
  std::uint32_t k[18];
  std::copy(std::begin(s.FPBox), std::end(s.FPBox), k);
  std::uint32_t pl = chain.l1, pr = chain.l2;
  for (; blocks >= kLanes; blocks -= kLanes, p += 8 * kLanes) {
    std::uint32_t l[kLanes], r[kLanes], cl[kLanes], cr[kLanes];
    for (std::size_t j = 0; j < kLanes; ++j) {
      cl[j] = l[j] = base::load32_le(p + 8 * j);
      cr[j] = r[j] = base::load32_le(p + 8 * j + 4);
    }
    cipher_lanes<true>(k, b, l, r);
    for (std::size_t j = 0; j < kLanes; ++j) {
      base::store32_le(p + 8 * j, l[j] ^ pl);
      base::store32_le(p + 8 * j + 4, r[j] ^ pr);
      pl = cl[j];
      pr = cr[j];
    }
  }
  chain = {pl, pr};
  decrypt_chained_one_by_one(s, p, blocks, chain);
}

constexpr BlockPath kPortable{"portable", encrypt_plain_portable, decrypt_plain_portable,
                              encrypt_chained_portable, decrypt_chained_portable};

#if defined(QUARNEL_HAVE_BLOCK_ASM)
}  // namespace
}  // namespace quarnel::cipher

// The assembly kernels (block_chain_x86.S, block_lanes_x86.S). The lane
// kernels take whole groups of kAsmLanes blocks; the routines below run the
// rest through the C++ single-block code.
extern "C" {
void quarnel_encrypt_chained_x86(const quarnel::cipher::CipherState* s, std::uint8_t* p, std::size_t blocks,
                                 quarnel::cipher::TCipherBlock* chain);
void quarnel_encrypt_lanes_x86(const quarnel::cipher::CipherState* s, std::uint8_t* p, std::size_t groups);
void quarnel_decrypt_lanes_x86(const quarnel::cipher::CipherState* s, std::uint8_t* p, std::size_t groups);
void quarnel_decrypt_chained_lanes_x86(const quarnel::cipher::CipherState* s, std::uint8_t* p,
                                       std::size_t groups, quarnel::cipher::TCipherBlock* chain);
}

namespace quarnel::cipher {
namespace {

constexpr std::size_t kAsmLanes = 5;

// The layouts the kernels address by fixed offsets.
static_assert(offsetof(CipherState, FPBox) == 0 && offsetof(CipherState, FSBox) == 72);
static_assert(offsetof(TCipherBlock, l1) == 0 && offsetof(TCipherBlock, l2) == 4 &&
              sizeof(TCipherBlock) == 8);

void encrypt_chained_x86(const CipherState& s, std::uint8_t* p, std::size_t blocks, TCipherBlock& chain) {
  quarnel_encrypt_chained_x86(&s, p, blocks, &chain);
}

void encrypt_plain_x86(const CipherState& s, std::uint8_t* p, std::size_t blocks) {
  const std::size_t groups = blocks / kAsmLanes;
  quarnel_encrypt_lanes_x86(&s, p, groups);
  cipher_blocks_one_by_one<false>(s, p + 8 * kAsmLanes * groups, blocks - kAsmLanes * groups);
}

void decrypt_plain_x86(const CipherState& s, std::uint8_t* p, std::size_t blocks) {
  const std::size_t groups = blocks / kAsmLanes;
  quarnel_decrypt_lanes_x86(&s, p, groups);
  cipher_blocks_one_by_one<true>(s, p + 8 * kAsmLanes * groups, blocks - kAsmLanes * groups);
}

void decrypt_chained_x86(const CipherState& s, std::uint8_t* p, std::size_t blocks, TCipherBlock& chain) {
  const std::size_t groups = blocks / kAsmLanes;
  quarnel_decrypt_chained_lanes_x86(&s, p, groups, &chain);
  decrypt_chained_one_by_one(s, p + 8 * kAsmLanes * groups, blocks - kAsmLanes * groups, chain);
}

constexpr BlockPath kX86{"x86-64", encrypt_plain_x86, decrypt_plain_x86, encrypt_chained_x86,
                         decrypt_chained_x86};
#endif

// The single-block routines over a run, for runs too short for the lanes.
constexpr BlockPath kOneByOne{"one by one", cipher_blocks_one_by_one<false>, cipher_blocks_one_by_one<true>,
                              encrypt_chained_one_by_one, decrypt_chained_one_by_one};

// Fewer blocks than the widest kernel has lanes (six, the portable code's)
// leave a kernel nothing to run side by side: they go one at a time.
constexpr std::size_t kFewBlocks = kLanes;
#if defined(QUARNEL_HAVE_BLOCK_ASM)
static_assert(kAsmLanes <= kFewBlocks);
#endif

// The kernels use nothing beyond the x86-64 base, so every processor that
// runs this build runs them; the choice is made once, here, all the same.
const BlockPath& fastest_blocks() {
#if defined(QUARNEL_HAVE_BLOCK_ASM)
  return kX86;
#endif
  return kPortable;
}

const BlockPath& chosen() {
  static const BlockPath& path = fastest_blocks();
  return path;
}

}  // namespace

void cipher_blocks(const CipherState& s, BlockOperation op, std::uint8_t* p, std::size_t blocks,
                   TCipherBlock& chain) {
  const BlockPath& path = blocks < kFewBlocks ? kOneByOne : chosen();
  switch (op) {
    case BlockOperation::EncryptPlain:
      return path.encrypt_plain(s, p, blocks);
    case BlockOperation::EncryptChained:
      return path.encrypt_chained(s, p, blocks, chain);
    case BlockOperation::DecryptPlain:
      return path.decrypt_plain(s, p, blocks);
    case BlockOperation::DecryptChained:
      return path.decrypt_chained(s, p, blocks, chain);
  }
}

std::vector<BlockPath> block_paths() {
  std::vector<BlockPath> paths{kPortable};
#if defined(QUARNEL_HAVE_BLOCK_ASM)
  paths.push_back(kX86);
#endif
  return paths;
}

}  // namespace quarnel::cipher
