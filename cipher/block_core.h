// The keyed 64-bit block transformation: a 16-round Feistel network over an
// 18-word P-array and four 256-word S-boxes.
//
// Two byte orders set this variant apart from the published cipher: the
// round function indexes box 1 by the least significant byte of its word,
// and a block's first four bytes form its left half little-endian (so the
// first byte of a block is the least significant byte of the left half).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel::cipher {

// The cipher state as the block routines see it: the P-array directly
// followed by the four boxes, one contiguous area of 1042 words.
struct CipherState {
  std::uint32_t FPBox[18];
  std::uint32_t FSBox[1024];  // box k (1..4) is entries 256*(k-1) .. 256*k-1
};
static_assert(sizeof(CipherState) == 1042 * sizeof(std::uint32_t),
              "the P-array and the boxes must form one area without a gap");

// One 8-byte block as its two halves; l1 is bytes 1..4 and l2 bytes 5..8,
// each little-endian.
struct TCipherBlock {
  std::uint32_t l1 = 0;
  std::uint32_t l2 = 0;
  friend bool operator==(const TCipherBlock&, const TCipherBlock&) = default;
};

// The definition, one round at a time with the halves exchanged after
// each round: slow and obviously right; the reference for the paths below.
void encipher_reference(const CipherState& s, std::uint32_t& left, std::uint32_t& right);
void decipher_reference(const CipherState& s, std::uint32_t& left, std::uint32_t& right);

// Two rounds per pass and no exchange of halves: the code behind the
// component's single-block routines (ASMEncipher, ASMDecipher), for short
// runs and for the blocks left after the last whole group of lanes. The
// chained encryption has a loop of its own.
void encipher_one(const CipherState& s, std::uint32_t& left, std::uint32_t& right);
void decipher_one(const CipherState& s, std::uint32_t& left, std::uint32_t& right);

// The four ways a run of blocks passes through the cipher.
enum class BlockOperation { EncryptPlain, EncryptChained, DecryptPlain, DecryptChained };

// The one dispatch: in place over `blocks` consecutive 8-byte blocks at
// `p`. A run of fewer blocks than the widest kernel has lanes goes one
// block at a time through the single-block routines; a longer one through
// the fastest path this build and this processor offer (see block_paths()).
// In the chained operations `chain` enters as the cipher block before the
// first one and leaves as the last cipher block of the run; the plain ones
// leave it as it is.
void cipher_blocks(const CipherState& s, BlockOperation op, std::uint8_t* p, std::size_t blocks,
                   TCipherBlock& chain);

// One set of the four buffer routines, one for each operation.
using PlainRoutine = void (*)(const CipherState& s, std::uint8_t* p, std::size_t blocks);
using ChainedRoutine = void (*)(const CipherState& s, std::uint8_t* p, std::size_t blocks,
                                TCipherBlock& chain);
struct BlockPath {
  const char* name;
  PlainRoutine encrypt_plain;
  PlainRoutine decrypt_plain;
  ChainedRoutine encrypt_chained;
  ChainedRoutine decrypt_chained;
};

// Every path this build and this processor can run, the portable C++ one
// first; the tests hold each of them to the reference.
std::vector<BlockPath> block_paths();

}  // namespace quarnel::cipher
