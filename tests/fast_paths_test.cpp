// The fast paths against their simple twins, on random data, over lengths
// just below, at and above every width they work in.
#include <gtest/gtest.h>

#include <vector>

#include "block_paths_check.h"
#include "cipher/block_core.h"
#include "cipher/bytes.h"
#include "cipher/checksum.h"
#include "cipher/key_schedule.h"
#include "inspector.h"

using namespace quarnel;

namespace {

// 0..64 bytes, then around the 16-byte pieces, the 128-byte step of eight
// pieces, the 256-byte step and two-step minimum of the wide registers,
// and a few sizes where all of them end in a ragged tail.
std::vector<std::size_t> checksum_lengths() {
  std::vector<std::size_t> n;
  for (std::size_t i = 0; i <= 64; ++i) n.push_back(i);
  for (std::size_t edge : {127u, 128u, 255u, 256u, 383u, 511u, 512u, 767u, 768u, 1024u, 4096u, 65536u})
    for (std::size_t d : {0u, 1u, 15u, 16u, 17u}) n.push_back(edge + d);
  return n;
}

}  // namespace

TEST(FastChecksum, EveryPathEqualsTheDefinition) {
  Rng rng(29);
  const std::vector<CrcPath> paths = crc_paths();
  for (std::size_t n : checksum_lengths()) {
    const auto data = random_bytes(rng, n);
    const std::uint32_t start = rng();
    const std::uint32_t expected = crc_reference(start, data);
    for (const CrcPath& path : paths) EXPECT_EQ(path.run(start, data), expected) << path.name << " at " << n;
    EXPECT_EQ(crc_update(start, data), expected) << n;
  }
  // An all-zero register and all-zero data must stay zero; all ones must not.
  const std::vector<std::uint8_t> zeros(1000, 0), ones(1000, 0xFF);
  for (const CrcPath& path : paths) {
    SCOPED_TRACE(path.name);
    EXPECT_EQ(path.run(0, zeros), 0u);
    EXPECT_EQ(path.run(kChecksumSeed, ones), crc_reference(kChecksumSeed, ones));
  }
}

TEST(FastChecksum, CombineEqualsOneRunOverBoth) {
  Rng rng(31);
  const auto data = random_bytes(rng, 5000);
  const std::uint32_t whole = crc_reference(kChecksumSeed, data);
  for (std::size_t split : {0u, 1u, 7u, 8u, 999u, 4096u, 4999u, 5000u}) {
    SCOPED_TRACE(split);
    const std::span<const std::uint8_t> a{data.data(), split}, b{data.data() + split, data.size() - split};
    EXPECT_EQ(crc_combine(crc_reference(kChecksumSeed, a), crc_reference(0, b), b.size()), whole);
  }
  // Three pieces summed apart, in order.
  const std::span<const std::uint8_t> all{data};
  const std::uint32_t a = crc_reference(kChecksumSeed, all.subspan(0, 1234));
  const std::uint32_t b = crc_reference(0, all.subspan(1234, 2000));
  const std::uint32_t c = crc_reference(0, all.subspan(3234));
  EXPECT_EQ(crc_combine(crc_combine(a, b, 2000), c, data.size() - 3234), whole);
}

// Every block routine against the one-round-at-a-time definition, with
// block counts around each multiple of the interleaving width.
TEST(FastBlocks, EveryRoutineEqualsTheDefinition) {
  Rng rng(37);
  CipherState s;
  expand_key(s, fill_key("interleaving"));
  std::vector<std::size_t> counts;
  for (std::size_t n = 0; n <= 26; ++n) counts.push_back(n);
  for (std::size_t n : {47u, 48u, 49u, 95u, 96u, 97u, 1000u}) counts.push_back(n);
  for (std::size_t blocks : counts) {
    expect_block_paths_match_reference(s, blocks, rng);
    if (HasFailure()) return;  // one failing count is enough to read
  }
}
