#include "cipher/block_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "base/bytes.h"
#include "cipher/initial_tables.h"
#include "cipher/key_schedule.h"
#include "cipher_states.h"
#include "testkit/inspector.h"

using namespace quarnel;

namespace {

cipher::CipherState initial_state() {
  cipher::CipherState s;
  cipher::initialise_boxes(s);
  return s;
}

}  // namespace

TEST(InitialTables, FirstAndLastEntriesAreThoseOfPi) {
  struct Row {
    const char* name;
    std::uint32_t first, last, got_first, got_last;
  };
  const Row rows[] = {
      {"pinit", 0x243F6A88, 0x8979FB1B, cipher::pinit.front(), cipher::pinit.back()},
      {"s1init", 0xD1310BA6, 0x6E85076A, cipher::s1init.front(), cipher::s1init.back()},
      {"s2init", 0x4B7A70E9, 0xDB83ADF7, cipher::s2init.front(), cipher::s2init.back()},
      {"s3init", 0xE93D5A68, 0x406000E0, cipher::s3init.front(), cipher::s3init.back()},
      {"s4init", 0x3A39CE37, 0x3AC372E6, cipher::s4init.front(), cipher::s4init.back()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.got_first, r.first);
    EXPECT_EQ(r.got_last, r.last);
  }
}

TEST(InitialTables, BoxEntriesArePairwiseDistinct) {
  std::set<std::uint32_t> seen;
  for (const auto* t : {&cipher::s1init, &cipher::s2init, &cipher::s3init, &cipher::s4init})
    seen.insert(t->begin(), t->end());
  EXPECT_EQ(seen.size(), 1024u);
}

TEST(InitialTables, InitialiseBoxesLoadsThemInOrder) {
  const cipher::CipherState s = initial_state();
  EXPECT_EQ(s.FPBox[0], 0x243F6A88u);
  EXPECT_EQ(s.FPBox[17], 0x8979FB1Bu);
  EXPECT_EQ(s.FSBox[0], 0xD1310BA6u);
  EXPECT_EQ(s.FSBox[255], 0x6E85076Au);
  EXPECT_EQ(s.FSBox[256], 0x4B7A70E9u);
  EXPECT_EQ(s.FSBox[767], 0x406000E0u);
  EXPECT_EQ(s.FSBox[1023], 0x3AC372E6u);
}

// Indexing box 1 by the most significant byte, as the published cipher does,
// gives another pair from the same tables.
TEST(BlockCore, ZeroBlockUnderInitialState) {
  const cipher::CipherState s = initial_state();
  std::uint32_t l = 0, r = 0;
  cipher::encipher_one(s, l, r);
  EXPECT_EQ(l, 0xA3D2F501u);
  EXPECT_EQ(r, 0xB7D423C5u);
  std::uint32_t rl = 0, rr = 0;
  cipher::encipher_reference(s, rl, rr);
  EXPECT_EQ(rl, 0xA3D2F501u);
  EXPECT_EQ(rr, 0xB7D423C5u);
}

TEST(BlockCore, BlockBytesFormLittleEndianHalves) {
  const cipher::CipherState s = initial_state();
  std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint32_t l = 0x04030201, r = 0x08070605;
  cipher::encipher_one(s, l, r);
  cipher::TCipherBlock unused;
  cipher::cipher_blocks(s, cipher::BlockOperation::EncryptPlain, block, 1, unused);
  const std::uint8_t zero_block_bytes[8] = {0x01, 0xF5, 0xD2, 0xA3, 0xC5, 0x23, 0xD4, 0xB7};
  std::uint8_t zero[8] = {};
  cipher::cipher_blocks(s, cipher::BlockOperation::EncryptPlain, zero, 1, unused);
  EXPECT_TRUE(std::equal(zero, zero + 8, zero_block_bytes));
  EXPECT_EQ(block[0], l & 0xFF);
  EXPECT_EQ(block[3], l >> 24);
  EXPECT_EQ(block[4], r & 0xFF);
  EXPECT_EQ(block[7], r >> 24);
}

TEST(BlockCore, DecipherUndoesEncipherBothWays) {
  Rng rng(7);
  for (const char* key : {"lanterns", "k", "a 56-character key that fills the whole key block exactly"}) {
    SCOPED_TRACE(key);
    const cipher::CipherState s = keyed_state(key);
    const cipher::CipherState before = s;
    const std::uint32_t halves[][2] = {{0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {rng(), rng()}, {rng(), rng()}};
    for (const auto& h : halves) {
      std::uint32_t l = h[0], r = h[1];
      cipher::encipher_one(s, l, r);
      cipher::decipher_one(s, l, r);
      EXPECT_EQ(l, h[0]);
      EXPECT_EQ(r, h[1]);
      // The single-block decipher against the round-at-a-time definition.
      std::uint32_t dl = h[0], dr = h[1], rl = h[0], rr = h[1];
      cipher::decipher_one(s, dl, dr);
      cipher::decipher_reference(s, rl, rr);
      EXPECT_EQ(dl, rl);
      EXPECT_EQ(dr, rr);
      cipher::decipher_one(s, l, r);
      cipher::encipher_one(s, l, r);
      EXPECT_EQ(l, h[0]);
      EXPECT_EQ(r, h[1]);
    }
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "the block routines wrote the state";
  }
}
