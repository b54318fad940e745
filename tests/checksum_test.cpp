#include "cipher/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include <quarnel/quarnel.h>
#include "inspector.h"

using namespace quarnel;

namespace {
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
}  // namespace

TEST(Checksum, CheckValuesFromTheSeed) {
  struct Case { const char* text; std::uint32_t crc; };
  const Case cases[] = {{"", 0x98765432u}, {"abc", 0x1EFF7540u}, {"123456789", 0xEFF62314u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(crc_reference(kChecksumSeed, bytes(c.text)), c.crc);
    EXPECT_EQ(crc_bytewise(kChecksumSeed, bytes(c.text)), c.crc);
    EXPECT_EQ(crc_sliced(kChecksumSeed, bytes(c.text)), c.crc);
    EXPECT_EQ(crc_update(kChecksumSeed, bytes(c.text)), c.crc);
  }
  // The standard seed gives the published CRC-32/MPEG-2 check value.
  EXPECT_EQ(crc_reference(0xFFFFFFFFu, bytes("123456789")), 0x0376E6E7u);
}

TEST(Checksum, ComponentTableHasTheCheckEntries) {
  TQuarnel q;
  const std::uint32_t* t = QuarnelInspector::crc_table(q);
  EXPECT_EQ(t[0], 0x00000000u);
  EXPECT_EQ(t[1], 0x04C11DB7u);
  EXPECT_EQ(t[2], 0x09823B6Eu);
  EXPECT_EQ(t[3], 0x0D4326D9u);
  EXPECT_EQ(t[128], 0x690CE0EEu);
  EXPECT_EQ(t[255], 0xB1F740B4u);
  constexpr auto table = make_crc_table();
  for (int n = 0; n < 256; ++n) ASSERT_EQ(t[n], table[n]) << n;
}

// Lengths around every step width, from arbitrary start values, and split
// anywhere: folding two pieces in turn equals folding their concatenation.
TEST(Checksum, FastPathsEqualTheDefinition) {
  Rng rng(5);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 64; ++n) lengths.push_back(n);
  for (std::size_t n : {127u, 128u, 129u, 255u, 256u, 257u, 1023u, 1024u, 1025u, 4096u, 65536u, 65543u})
    lengths.push_back(n);
  for (std::size_t n : lengths) {
    SCOPED_TRACE(n);
    const auto data = random_bytes(rng, n);
    const std::uint32_t start = rng();
    const std::uint32_t expected = crc_reference(start, data);
    EXPECT_EQ(crc_sliced(start, data), expected);
    EXPECT_EQ(crc_update(start, data), expected);
    const std::size_t cut = n ? rng() % n : 0;
    const std::span<const std::uint8_t> all(data);
    EXPECT_EQ(crc_update(crc_update(start, all.first(cut)), all.subspan(cut)), expected);
  }
}
