// Large calls spread over worker threads must give exactly the bytes and
// checksums of the same call on one thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cipher/checksum.h"
#include <quarnel/quarnel.h>
#include "inspector.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  Bytes bytes;
  std::int32_t plain_crc, encrypted_crc;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome run(std::int32_t threads, bool cbc, bool encrypt, Bytes b) {
  TQuarnel q;
  q.ThreadCount(threads);
  q.CBCMode(cbc);
  if (encrypt) {
    q.EncryptBlock(b.data(), static_cast<std::int32_t>(b.size()));
  } else {
    q.DecryptBlock(b.data(), static_cast<std::int32_t>(b.size()));
  }
  return {std::move(b), q.PlainCRC(), q.EncryptedCRC()};
}

}  // namespace

// Sizes just above the threaded threshold with a ragged tail, and one that
// splits into ranges of unequal block counts; thread counts that divide
// the blocks evenly and ones that do not.
TEST(Threads, NeverChangeAByteOrAChecksum) {
  Rng rng(41);
  for (std::size_t n : {(1u << 20) + 13, (7u << 18) + 8 * 3}) {
    const Bytes data = random_bytes(rng, n);
    for (bool cbc : {true, false}) {
      for (bool encrypt : {true, false}) {
        SCOPED_TRACE(testing::Message() << n << (cbc ? " chained " : " plain ") << (encrypt ? "encrypt" : "decrypt"));
        const Outcome one = run(1, cbc, encrypt, data);
        ASSERT_NE(one.bytes, data);
        EXPECT_EQ(one.plain_crc, static_cast<std::int32_t>(quarnel::crc_reference(
                                     quarnel::kChecksumSeed, encrypt ? data : one.bytes)));
        for (std::int32_t threads : {2, 5}) EXPECT_EQ(run(threads, cbc, encrypt, data), one) << threads;
      }
    }
  }
}

// In file mode a threaded call carries the chain and both checksums on,
// exactly as one call over the whole stream does.
TEST(Threads, FileModeChunksEqualOneCall) {
  Rng rng(43);
  const Bytes data = random_bytes(rng, 3u << 20);
  TQuarnel whole;
  Bytes once = data;
  whole.EncryptBlock(once.data(), static_cast<std::int32_t>(once.size()));

  TQuarnel q;
  q.ThreadCount(4);
  QuarnelInspector::enter_file_mode(q);
  Bytes pieces = data;
  q.EncryptBlock(pieces.data(), 1 << 20);  // chained encryption: the caller's thread
  q.EncryptBlock(pieces.data() + (1 << 20), 2 << 20);
  EXPECT_EQ(pieces, once);
  EXPECT_EQ(q.EncryptedCRC(), whole.EncryptedCRC());
  QuarnelInspector::enter_file_mode(q);
  q.DecryptBlock(pieces.data(), 1 << 20);  // decryption: spread over the workers
  q.DecryptBlock(pieces.data() + (1 << 20), 2 << 20);
  QuarnelInspector::leave_file_mode(q);
  EXPECT_EQ(pieces, data);
  EXPECT_EQ(q.PlainCRC(), whole.PlainCRC());
  EXPECT_EQ(q.EncryptedCRC(), whole.EncryptedCRC());
}

TEST(Threads, CountProperty) {
  TQuarnel q;
  EXPECT_EQ(q.ThreadCount(), 1) << "a component must not start threads unasked";
  struct Case { std::int32_t set, expected; };
  const std::int32_t cores = static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  for (const Case& c : {Case{4, 4}, Case{-3, 1}, Case{1000, 64}, Case{0, std::min(cores, 64)}, Case{1, 1}}) {
    q.ThreadCount(c.set);
    EXPECT_EQ(q.ThreadCount(), c.expected) << c.set;
  }
}
