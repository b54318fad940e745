// Holds the four buffer routines of one block path to the one-round-at-a-time
// definition over random blocks: plain and chained encryption give the
// reference bytes and last chaining value, and both decryptions undo them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cipher/block_core.h"
#include "testkit/inspector.h"

// The one dispatch the component calls, with its choice of kernel by
// processor and by the length of the run, as a path of four routines.
template <quarnel::cipher::BlockOperation Op>
void dispatched_plain(const quarnel::cipher::CipherState& s, std::uint8_t* p, std::size_t blocks) {
  quarnel::cipher::TCipherBlock unused;
  quarnel::cipher::cipher_blocks(s, Op, p, blocks, unused);
}
template <quarnel::cipher::BlockOperation Op>
void dispatched_chained(const quarnel::cipher::CipherState& s, std::uint8_t* p, std::size_t blocks,
                        quarnel::cipher::TCipherBlock& chain) {
  quarnel::cipher::cipher_blocks(s, Op, p, blocks, chain);
}
inline constexpr quarnel::cipher::BlockPath kDispatchedBlocks{
    "dispatched", dispatched_plain<quarnel::cipher::BlockOperation::EncryptPlain>,
    dispatched_plain<quarnel::cipher::BlockOperation::DecryptPlain>,
    dispatched_chained<quarnel::cipher::BlockOperation::EncryptChained>,
    dispatched_chained<quarnel::cipher::BlockOperation::DecryptChained>};

// Runs `path` over the buffer in calls of `calls` blocks each, in turn (the
// chaining value carried from one call to the next), and compares with the
// reference over the whole buffer. A guard of bytes on each side of the
// buffer must come through untouched.
inline void expect_block_path_matches_reference(const quarnel::cipher::BlockPath& path,
                                                const quarnel::cipher::CipherState& s,
                                                const std::vector<std::size_t>& calls, Rng& rng) {
  using namespace quarnel;
  std::size_t blocks = 0;
  for (std::size_t n : calls) blocks += n;
  SCOPED_TRACE(testing::Message() << path.name << ", " << blocks << " blocks in " << calls.size()
                                  << " calls");
  const std::vector<std::uint8_t> plain = random_bytes(rng, 8 * blocks);
  const cipher::TCipherBlock iv{rng(), rng()};
  const ReferenceEncryption ref = reference_encryption(s, plain, iv);

  constexpr std::size_t kGuard = 64;
  const std::vector<std::uint8_t> guard = random_bytes(rng, kGuard);
  auto guarded = [&](const std::vector<std::uint8_t>& inner) {
    std::vector<std::uint8_t> v = guard;
    v.insert(v.end(), inner.begin(), inner.end());
    v.insert(v.end(), guard.begin(), guard.end());
    return v;
  };
  auto inner = [&](const std::vector<std::uint8_t>& v) {
    EXPECT_TRUE(std::equal(guard.begin(), guard.end(), v.begin())) << "a routine wrote before its buffer";
    EXPECT_TRUE(std::equal(guard.begin(), guard.end(), v.end() - kGuard))
        << "a routine wrote past its buffer";
    return std::vector<std::uint8_t>(v.begin() + kGuard, v.end() - kGuard);
  };
  // Each routine in turn over consecutive pieces of one buffer.
  auto in_calls = [&](std::vector<std::uint8_t>& v, auto&& run) {
    std::uint8_t* p = v.data() + kGuard;
    for (std::size_t n : calls) {
      run(p, n);
      p += 8 * n;
    }
  };

  std::vector<std::uint8_t> ecb = guarded(plain), cbc = guarded(plain);
  in_calls(ecb, [&](std::uint8_t* p, std::size_t n) { path.encrypt_plain(s, p, n); });
  cipher::TCipherBlock chain = iv;
  in_calls(cbc, [&](std::uint8_t* p, std::size_t n) { path.encrypt_chained(s, p, n, chain); });
  EXPECT_EQ(inner(ecb), ref.plain_mode);
  EXPECT_EQ(inner(cbc), ref.chained);
  EXPECT_EQ(chain, ref.chain);

  in_calls(ecb, [&](std::uint8_t* p, std::size_t n) { path.decrypt_plain(s, p, n); });
  cipher::TCipherBlock back = iv;
  in_calls(cbc, [&](std::uint8_t* p, std::size_t n) { path.decrypt_chained(s, p, n, back); });
  EXPECT_EQ(inner(ecb), plain);
  EXPECT_EQ(inner(cbc), plain);
  EXPECT_EQ(back, ref.chain);
}
