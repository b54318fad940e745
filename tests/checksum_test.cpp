#include "cipher/checksum.h"

#include <gtest/gtest.h>
#include <quarnel/quarnel.h>

#include <random>
#include <string_view>

#include "testkit/inspector.h"

using namespace quarnel;

namespace {
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
}  // namespace

TEST(Checksum, CheckValuesFromTheSeed) {
  struct Case {
    const char* text;
    std::uint32_t crc;
  };
  const Case cases[] = {{"", 0x98765432u}, {"abc", 0x1EFF7540u}, {"123456789", 0xEFF62314u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cipher::crc_reference(cipher::kChecksumSeed, bytes(c.text)), c.crc);
    EXPECT_EQ(cipher::crc_bytewise(cipher::kChecksumSeed, bytes(c.text)), c.crc);
    EXPECT_EQ(cipher::crc_sliced(cipher::kChecksumSeed, bytes(c.text)), c.crc);
    EXPECT_EQ(cipher::crc_update(cipher::kChecksumSeed, bytes(c.text)), c.crc);
  }
  // The standard seed gives the published CRC-32/MPEG-2 check value.
  EXPECT_EQ(cipher::crc_reference(0xFFFFFFFFu, bytes("123456789")), 0x0376E6E7u);
}

// The entries of the single bits are the polynomial shifted on, and every
// other entry is the XOR of the entries of its bits, as the checksum is
// linear: so the eight held values hold the whole table.
TEST(Checksum, ComponentTableHasTheCheckEntries) {
  TQuarnel q;
  const std::uint32_t* t = QuarnelInspector::crc_table(q);
  EXPECT_EQ(t[0], 0x00000000u);
  EXPECT_EQ(t[1], 0x04C11DB7u);
  EXPECT_EQ(t[2], 0x09823B6Eu);
  EXPECT_EQ(t[3], 0x0D4326D9u);
  EXPECT_EQ(t[128], 0x690CE0EEu);
  EXPECT_EQ(t[255], 0xB1F740B4u);
  const std::uint32_t single_bits[8] = {0x04C11DB7u, 0x09823B6Eu, 0x130476DCu, 0x2608EDB8u,
                                        0x4C11DB70u, 0x9823B6E0u, 0x34867077u, 0x690CE0EEu};
  for (int n = 0; n < 256; ++n) {
    std::uint32_t expected = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (n & (1 << bit)) expected ^= single_bits[bit];
    ASSERT_EQ(t[n], expected) << n;
  }
}

// The component folds short pieces through its own table and longer ones
// through the fastest path: the same values on both sides of the switch.
TEST(Checksum, ComponentFoldEqualsTheDefinition) {
  TQuarnel q;
  Rng rng(9);
  for (std::size_t n : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 64u, 1000u, 16384u}) {
    SCOPED_TRACE(n);
    const auto data = random_bytes(rng, n);
    const std::uint32_t start = rng();
    EXPECT_EQ(QuarnelInspector::calculate_crc(q, start, data), cipher::crc_reference(start, data));
  }
}
