// Holds the four buffer routines of the block core to the one-round-at-a-time
// definition over random blocks: plain and chained encryption give the
// reference bytes and last chaining value, and both decryptions undo them.
#pragma once

#include <gtest/gtest.h>

#include "inspector.h"

inline void expect_block_paths_match_reference(const quarnel::CipherState& s, std::size_t blocks, Rng& rng) {
  using namespace quarnel;
  SCOPED_TRACE(testing::Message() << blocks << " blocks");
  const std::vector<std::uint8_t> plain = random_bytes(rng, 8 * blocks);
  const TCipherBlock iv{rng(), rng()};
  const ReferenceEncryption ref = reference_encryption(s, plain, iv);

  std::vector<std::uint8_t> ecb = plain, cbc = plain;
  encrypt_blocks_plain(s, ecb.data(), blocks);
  TCipherBlock chain = iv;
  encrypt_blocks_chained(s, cbc.data(), blocks, chain);
  EXPECT_EQ(ecb, ref.plain_mode);
  EXPECT_EQ(cbc, ref.chained);
  EXPECT_EQ(chain, ref.chain);

  decrypt_blocks_plain(s, ecb.data(), blocks);
  TCipherBlock back = iv;
  decrypt_blocks_chained(s, cbc.data(), blocks, back);
  EXPECT_EQ(ecb, plain);
  EXPECT_EQ(cbc, plain);
  EXPECT_EQ(back, ref.chain);
}
