#include <gtest/gtest.h>
#include <quarnel/quarnel.h>

#include <random>
#include <string>

#include "base/bytes.h"
#include "cipher/checksum.h"
#include "testkit/inspector.h"

using namespace quarnel;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t crc_of(const Bytes& b) {
  return cipher::crc_reference(cipher::kChecksumSeed, b);
}

Bytes encrypted(TQuarnel& q, Bytes b) {
  q.EncryptBlock(b.data(), static_cast<std::int32_t>(b.size()));
  return b;
}

Bytes decrypted(TQuarnel& q, Bytes b) {
  q.DecryptBlock(b.data(), static_cast<std::int32_t>(b.size()));
  return b;
}

Bytes block(const Bytes& b, std::size_t k) {
  return Bytes(b.begin() + 8 * k, b.begin() + 8 * k + 8);
}

}  // namespace

// Buffers shorter than a block and the tail of longer ones stay plain, and
// the checksums cover every byte, tail included.
TEST(BufferLayer, TailStaysPlainAndChecksumsCoverIt) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {{"abc", "abc"}, {"seven bytes", "1234567"}, {"twelve bytes", "twelve bytes"}};
  for (const Case& c : cases) {
    for (bool cbc : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (cbc ? " chained" : " plain"));
      TQuarnel q;
      q.CBCMode(cbc);
      const Bytes plain(c.text.begin(), c.text.end());
      const Bytes out = encrypted(q, plain);
      const std::size_t whole = plain.size() / 8 * 8;
      EXPECT_TRUE(std::equal(out.begin() + whole, out.end(), plain.begin() + whole));
      EXPECT_EQ(whole == 0, out == plain);
      EXPECT_EQ(static_cast<std::uint32_t>(q.PlainCRC()), crc_of(plain));
      EXPECT_EQ(static_cast<std::uint32_t>(q.EncryptedCRC()), crc_of(out));
    }
  }
  TQuarnel q;
  encrypted(q, {'a', 'b', 'c'});
  EXPECT_EQ(q.PlainCRC(), 520058176);
  EXPECT_EQ(q.EncryptedCRC(), 520058176);
}

TEST(BufferLayer, LengthZeroOrNegativeTouchesNothingButRestartsTheChain) {
  for (std::int32_t len : {0, -1, -8, -2147483647 - 1}) {
    SCOPED_TRACE(len);
    TQuarnel q;
    Bytes junk(16, 0x55);
    q.EncryptBlock(junk.data(), 16);  // leaves a chaining value and checksums
    Bytes untouched(16, 0x77);
    q.EncryptBlock(untouched.data(), len);
    EXPECT_EQ(untouched, Bytes(16, 0x77));
    EXPECT_EQ(q.PlainCRC(), -1737075662);
    EXPECT_EQ(q.EncryptedCRC(), -1737075662);
    EXPECT_EQ(QuarnelInspector::chain(q), cipher::TCipherBlock{});
    q.DecryptBlock(nullptr, len);  // an absent buffer is fine when nothing is read
    EXPECT_EQ(q.PlainCRC(), -1737075662);
  }
}

TEST(BufferLayer, ChainedAndPlainModes) {
  TQuarnel q;
  Bytes plain(32, 'A');  // four equal blocks
  q.CBCMode(false);
  const Bytes ecb = encrypted(q, plain);
  q.CBCMode(true);
  const Bytes cbc = encrypted(q, plain);
  EXPECT_EQ(block(ecb, 0), block(cbc, 0)) << "a chain starts from zero";
  EXPECT_EQ(block(ecb, 0), block(ecb, 1));
  EXPECT_NE(block(cbc, 0), block(cbc, 1));
  EXPECT_NE(block(cbc, 1), block(cbc, 2));
  const cipher::TCipherBlock last = QuarnelInspector::chain(q);
  EXPECT_EQ(last.l1, base::load32_le(cbc.data() + 24));
  EXPECT_EQ(last.l2, base::load32_le(cbc.data() + 28));
  // Two calls in a row give the same bytes: each starts a new chain.
  EXPECT_EQ(encrypted(q, plain), cbc);
}

TEST(BufferLayer, DecryptRestoresAndEndsWithTheSameChecksums) {
  Rng rng(13);
  for (int trial = 0; trial < 40; ++trial) {
    TQuarnel q;
    q.Key(std::string(1 + rng() % 60, static_cast<char>(rng())) + std::to_string(rng()));
    q.CBCMode(rng() & 1);
    const Bytes plain = random_bytes(rng, rng() % 2000);
    SCOPED_TRACE(testing::Message() << "length " << plain.size() << " cbc " << q.CBCMode());
    const Bytes cipher = encrypted(q, plain);
    const std::int32_t pc = q.PlainCRC(), ec = q.EncryptedCRC();
    EXPECT_EQ(decrypted(q, cipher), plain);
    EXPECT_EQ(q.PlainCRC(), pc);
    EXPECT_EQ(q.EncryptedCRC(), ec);
  }
}

// Decrypting in the other mode restores the first block and the tail; every
// later whole block comes out XORed with the cipher block before it.
TEST(BufferLayer, WrongModeRestoresOnlyFirstBlockAndTail) {
  const Bytes plain = pattern251(8 * 5 + 3);
  for (bool encrypt_cbc : {true, false}) {
    SCOPED_TRACE(encrypt_cbc ? "chained, read plain" : "plain, read chained");
    TQuarnel q;
    q.CBCMode(encrypt_cbc);
    const Bytes cipher = encrypted(q, plain);
    q.CBCMode(!encrypt_cbc);
    const Bytes back = decrypted(q, cipher);
    EXPECT_EQ(block(back, 0), block(plain, 0));
    EXPECT_TRUE(std::equal(back.end() - 3, back.end(), plain.end() - 3));
    for (std::size_t k = 1; k < 5; ++k) {
      Bytes expected = block(plain, k);
      for (int i = 0; i < 8; ++i) expected[i] ^= cipher[8 * (k - 1) + i];
      EXPECT_EQ(block(back, k), expected) << "block " << k;
    }
  }
}

TEST(BufferLayer, FlippedCipherBitGarblesOneBlockAndFlipsTheSameBitInTheNext) {
  TQuarnel q;
  const Bytes plain = pattern251(8 * 6);
  Bytes cipher = encrypted(q, plain);
  cipher[8 * 2 + 5] ^= 0x10;
  const Bytes back = decrypted(q, cipher);
  for (std::size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    if (k == 2) {
      EXPECT_NE(block(back, k), block(plain, k));
    } else if (k == 3) {
      Bytes expected = block(plain, 3);
      expected[5] ^= 0x10;
      EXPECT_EQ(block(back, k), expected);
    } else {
      EXPECT_EQ(block(back, k), block(plain, k));
    }
  }
}

// Memory-mode calls each start a chain; file mode runs one chain across
// calls, so any split into whole blocks equals one call.
TEST(BufferLayer, FileModeOverChunksEqualsOneCall) {
  Rng rng(17);
  const Bytes plain = random_bytes(rng, 8 * 200 + 5);
  for (bool cbc : {true, false}) {
    SCOPED_TRACE(cbc ? "chained" : "plain");
    TQuarnel whole;
    whole.CBCMode(cbc);
    const Bytes once = encrypted(whole, plain);

    for (std::size_t chunk_blocks : {1u, 2u, 3u, 7u, 64u}) {
      TQuarnel q;
      q.CBCMode(cbc);
      QuarnelInspector::enter_file_mode(q);
      Bytes pieces = plain;
      for (std::size_t at = 0; at < pieces.size();) {
        const std::size_t n = std::min(8 * chunk_blocks, pieces.size() - at);
        q.EncryptBlock(pieces.data() + at, static_cast<std::int32_t>(n));
        at += n;
      }
      EXPECT_EQ(pieces, once) << chunk_blocks;
      EXPECT_EQ(q.PlainCRC(), whole.PlainCRC());
      EXPECT_EQ(q.EncryptedCRC(), whole.EncryptedCRC());

      QuarnelInspector::enter_file_mode(q);
      for (std::size_t at = 0; at < pieces.size();) {
        const std::size_t n = std::min(8 * chunk_blocks, pieces.size() - at);
        q.DecryptBlock(pieces.data() + at, static_cast<std::int32_t>(n));
        at += n;
      }
      QuarnelInspector::leave_file_mode(q);
      EXPECT_EQ(pieces, plain);
      EXPECT_EQ(q.PlainCRC(), whole.PlainCRC());
    }
  }
  // In memory mode the second half starts a new chain: it comes out as plain mode would.
  TQuarnel q;
  const Bytes sixteen = pattern251(16);
  Bytes halves = sixteen;
  q.EncryptBlock(halves.data(), 8);
  q.EncryptBlock(halves.data() + 8, 8);
  EXPECT_EQ(block(halves, 0), block(encrypted(q, sixteen), 0));
  q.CBCMode(false);
  EXPECT_EQ(block(halves, 1), block(encrypted(q, sixteen), 1));
}

// The largest file chunk, and a length past the 16-bit block count, are
// processed to the last block.
TEST(BufferLayer, LargeBuffersAreProcessedWhole) {
  for (std::size_t n : {65536u, 524288u + 8u, 1u << 20}) {
    SCOPED_TRACE(n);
    TQuarnel q;
    q.CBCMode(false);
    const Bytes plain(n, 0);
    const Bytes out = encrypted(q, plain);
    EXPECT_EQ(block(out, n / 8 - 1), block(out, 0)) << "the last block was not enciphered";
    EXPECT_EQ(decrypted(q, out), plain);
  }
}
