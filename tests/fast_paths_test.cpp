// The fast paths against their simple twins, on random data, over lengths
// just below, at and above every width they work in.
#include <gtest/gtest.h>
#include <quarnel/quarnel.h>

#include <string>
#include <string_view>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "base/bytes.h"
#include "block_paths_check.h"
#include "cipher/block_core.h"
#include "cipher/checksum.h"
#include "cipher/key_check_lanes.h"
#include "cipher/key_schedule.h"
#include "cipher_states.h"
#include "testkit/inspector.h"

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
  for (std::size_t odd : {1023u, 65543u}) n.push_back(odd);
  return n;
}

}  // namespace

// Every path and the run-time choice, from arbitrary start values; the
// choice also split anywhere: folding two pieces in turn equals folding
// their concatenation.
TEST(FastChecksum, EveryPathEqualsTheDefinition) {
  Rng rng(29);
  const std::vector<cipher::CrcPath> paths = cipher::crc_paths();
  for (std::size_t n : checksum_lengths()) {
    const auto data = random_bytes(rng, n);
    const std::uint32_t start = rng();
    const std::uint32_t expected = cipher::crc_reference(start, data);
    for (const cipher::CrcPath& path : paths)
      EXPECT_EQ(path.run(start, data), expected) << path.name << " at " << n;
    EXPECT_EQ(cipher::crc_update(start, data), expected) << n;
    const std::size_t cut = n ? rng() % n : 0;
    const std::span<const std::uint8_t> all(data);
    EXPECT_EQ(cipher::crc_update(cipher::crc_update(start, all.first(cut)), all.subspan(cut)), expected)
        << n << " cut at " << cut;
  }
  // An all-zero register and all-zero data must stay zero; all ones must not.
  const std::vector<std::uint8_t> zeros(1000, 0), ones(1000, 0xFF);
  for (const cipher::CrcPath& path : paths) {
    SCOPED_TRACE(path.name);
    EXPECT_EQ(path.run(0, zeros), 0u);
    EXPECT_EQ(path.run(cipher::kChecksumSeed, ones), cipher::crc_reference(cipher::kChecksumSeed, ones));
  }
}

TEST(FastChecksum, CombineEqualsOneRunOverBoth) {
  Rng rng(31);
  const auto data = random_bytes(rng, 5000);
  const std::uint32_t whole = cipher::crc_reference(cipher::kChecksumSeed, data);
  for (std::size_t split : {0u, 1u, 7u, 8u, 999u, 4096u, 4999u, 5000u}) {
    SCOPED_TRACE(split);
    const std::span<const std::uint8_t> a{data.data(), split}, b{data.data() + split, data.size() - split};
    EXPECT_EQ(cipher::crc_combine(cipher::crc_reference(cipher::kChecksumSeed, a),
                                  cipher::crc_reference(0, b), b.size()),
              whole);
  }
  // Three pieces summed apart, in order.
  const std::span<const std::uint8_t> all{data};
  const std::uint32_t a = cipher::crc_reference(cipher::kChecksumSeed, all.subspan(0, 1234));
  const std::uint32_t b = cipher::crc_reference(0, all.subspan(1234, 2000));
  const std::uint32_t c = cipher::crc_reference(0, all.subspan(3234));
  EXPECT_EQ(cipher::crc_combine(cipher::crc_combine(a, b, 2000), c, data.size() - 3234), whole);
}

namespace {

// A state of random words: every box entry is as likely as any other, which
// one key's state only approximates.
cipher::CipherState random_state(Rng& rng) {
  cipher::CipherState s;
  for (std::uint32_t& w : s.FPBox) w = rng();
  for (std::uint32_t& w : s.FSBox) w = rng();
  return s;
}

}  // namespace

// Every block path, and the run-time choice the component calls, against
// the one-round-at-a-time definition, on two keyed states and a random one:
// block counts around each multiple of the lane widths (five blocks in the
// x86-64 kernels, six in the portable code; the dispatch runs fewer than
// six one block at a time) in one call, then one buffer in
// calls of 128, 64, ..., 1 blocks, so that every tail length runs after
// whole groups and the chaining value passes from call to call.
TEST(FastBlocks, EveryPathEqualsTheDefinition) {
  Rng rng(37);
  std::vector<std::size_t> counts;
  for (std::size_t n = 0; n <= 26; ++n) counts.push_back(n);
  for (std::size_t n : {31u, 47u, 48u, 49u, 64u, 95u, 96u, 97u, 129u, 1000u}) counts.push_back(n);
  std::vector<cipher::BlockPath> paths = cipher::block_paths();
  paths.push_back(kDispatchedBlocks);
  const cipher::CipherState states[] = {keyed_state("interleaving"), keyed_state("reference check"),
                                        random_state(rng)};
  for (const cipher::BlockPath& path : paths) {
    for (const cipher::CipherState& s : states) {
      for (std::size_t blocks : counts) expect_block_path_matches_reference(path, s, {blocks}, rng);
      expect_block_path_matches_reference(path, s, {128, 64, 32, 16, 8, 4, 2, 1}, rng);
      if (HasFailure()) return;  // one failing path is enough to read
    }
  }
}

#if defined(__unix__)
// The kernels read no byte outside their blocks: a buffer that ends where an
// inaccessible page begins, or begins where one ends, faults on any read
// past either end.
TEST(FastBlocks, NoPathReadsOutsideItsBlocks) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* area = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  auto* base = static_cast<std::uint8_t*>(area);
  ASSERT_EQ(mprotect(base, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(base + 2 * page, page, PROT_NONE), 0);
  Rng rng(41);
  const cipher::CipherState s = random_state(rng);
  std::vector<cipher::BlockPath> paths = cipher::block_paths();
  paths.push_back(kDispatchedBlocks);
  for (const cipher::BlockPath& path : paths) {
    SCOPED_TRACE(path.name);
    for (std::size_t blocks : {1u, 4u, 5u, 6u, 7u, 11u, 64u}) {
      for (std::uint8_t* p : {base + page, base + 2 * page - 8 * blocks}) {
        cipher::TCipherBlock chain{rng(), rng()};
        path.encrypt_plain(s, p, blocks);
        path.decrypt_plain(s, p, blocks);
        path.encrypt_chained(s, p, blocks, chain);
        path.decrypt_chained(s, p, blocks, chain);
      }
    }
  }
  munmap(area, 3 * page);
}
#endif

// Every key-check path against the one-key twin, on random keys of every
// length (NUL and high bytes included) and longer than the cipher takes,
// in counts around each lane width, so that whole groups and the keys left
// after them both run. Each key differs from its neighbours, so a lane
// that read or wrote another lane's state would give another check.
TEST(FastKeyChecks, EveryPathEqualsTheOneKeyTwin) {
  Rng rng(43);
  std::vector<cipher::TQuarnelKey> keys;
  for (std::size_t n = 0; n < 80; ++n) {
    const auto text = random_bytes(rng, 1 + n % 60);
    keys.push_back(cipher::fill_key({reinterpret_cast<const char*>(text.data()), text.size()}));
  }
  const cipher::TCipherBlock plain{rng(), rng()};
  std::vector<cipher::TCipherBlock> expected(keys.size());
  cipher::key_checks_one_by_one(keys.data(), keys.size(), plain, expected.data());
  std::vector<cipher::KeyCheckPath> paths = cipher::key_check_paths();
  paths.push_back({"dispatched", cipher::key_check_lanes(), cipher::key_checks});
  for (const cipher::KeyCheckPath& path : paths) {
    for (std::size_t count : {0u, 1u, 4u, 5u, 6u, 7u, 9u, 10u, 11u, 12u, 13u, 19u, 20u, 21u, 80u}) {
      SCOPED_TRACE(testing::Message() << path.name << ", " << count << " keys");
      std::vector<cipher::TCipherBlock> got(count + 1, cipher::TCipherBlock{0xDEAD, 0xBEEF});
      path.run(keys.data(), count, plain, got.data());
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(got[i], expected[i]) << "key " << i;
      EXPECT_EQ(got[count], (cipher::TCipherBlock{0xDEAD, 0xBEEF})) << "a path wrote past its output";
    }
  }
}

// The twin is the key setting and the single-block encipherment that the
// component runs: its check of the signature is a container's key check.
TEST(FastKeyChecks, TwinGivesTheComponentsEncipherment) {
  for (const std::string& key : {std::string("a"), std::string("lanterns"), std::string(56, 'k') + "cut",
                                 std::string("nul\0byte", 8)}) {
    SCOPED_TRACE(key);
    std::uint8_t block[8] = {'H', 'V', 'Q', 'R', '3', '0', '0', '0'};
    cipher::TCipherBlock check;
    const cipher::TQuarnelKey filled = cipher::fill_key(key);
    cipher::key_checks_one_by_one(&filled, 1, {base::load32_le(block), base::load32_le(block + 4)}, &check);
    TQuarnel q;
    q.Key(key);
    q.EncryptBlock(block, 8);
    EXPECT_EQ(check, (cipher::TCipherBlock{base::load32_le(block), base::load32_le(block + 4)}));
  }
}
