// The progress positions a file operation gives its bar.
#include <gtest/gtest.h>
#include <quarnel/result.h>

#include <utility>

#include "file_fixtures.h"

using namespace quarnel;

// The two examples of the progress rule, and an empty file.
TEST(FileOperations, ProgressPositions) {
  TempDir dir;
  {
    RecordingBar bar;
    TQuarnel q;
    q.BufferSize(65536);
    q.ProgressBar(&bar);
    write_file(dir.path("big"), pattern251(3'000'000));
    ASSERT_EQ(q.EncryptFile(dir.path("big"), dir.path("big.qrn")), Ok);
    ASSERT_EQ(bar.positions.size(), 47u) << "46 chunks and the final 100";
    const std::vector<std::int32_t> first(bar.positions.begin(), bar.positions.begin() + 16);
    EXPECT_EQ(first, (std::vector<std::int32_t>{2, 4, 6, 8, 10, 13, 15, 17, 19, 21, 24, 26, 28, 30, 32, 34}));
    EXPECT_EQ(bar.positions[44], 98);
    EXPECT_EQ(bar.positions[45], 100);
    EXPECT_EQ(bar.positions[46], 100);
  }
  {
    // A 10-byte file under a 20-byte name: 39 + 20 + 4 + 16 bytes consumed.
    Bytes c = with_stored_name(make_container(dir, pattern251(10)), "twenty-bytes-of-name");
    write_file(dir.path("ten.qrn"), c);
    RecordingBar bar;
    TQuarnel q;
    q.Key("key");
    q.ProgressBar(&bar);
    ASSERT_EQ(q.DecryptFile(dir.path("ten.qrn"), dir.path("ten")), Ok);
    EXPECT_EQ(bar.positions, (std::vector<std::int32_t>{790, 100}));
  }
  for (int decrypt = 0; decrypt < 2; ++decrypt) {
    SCOPED_TRACE(decrypt ? "decrypt empty" : "encrypt empty");
    write_file(dir.path("empty"), {});
    RecordingBar bar;
    TQuarnel q;
    q.Key("key");
    q.ProgressBar(&bar);
    if (decrypt) {
      write_file(dir.path("empty.qrn"), make_container(dir, {}));
      EXPECT_EQ(q.DecryptFile(dir.path("empty.qrn"), dir.path("restored")), Ok);
      EXPECT_TRUE(read_file(dir.path("restored")).empty());
    } else {
      EXPECT_EQ(q.EncryptFile(dir.path("empty"), dir.path("empty.qrn")), Ok);
    }
    EXPECT_EQ(bar.positions, std::vector<std::int32_t>{100});
  }
}

// With one thread each position is set as soon as its chunk has passed the
// cipher, not when the batch it belongs to is written: the running checksums
// at position k are those of a file of the first k chunks alone. With more
// threads the positions are the same ones.
TEST(FileOperations, ProgressFollowsEachChunk) {
  TempDir dir;
  constexpr std::int32_t B = 65536;
  const Bytes plain = pattern251(3'000'000);
  write_file(dir.path("big"), plain);
  // The checksums after the first k chunks, from a file of those chunks.
  auto prefix_crcs = [&](std::size_t k) {
    write_file(dir.path("prefix"), Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(k * B)));
    TQuarnel q;
    q.Key("key");
    q.BufferSize(B);
    EXPECT_EQ(q.EncryptFile(dir.path("prefix"), dir.path("prefix.qrn")), Ok);
    return std::pair{q.PlainCRC(), q.EncryptedCRC()};
  };
  struct WatchingBar : TProgressBar {
    const TQuarnel* q = nullptr;
    std::vector<std::int32_t> positions;
    std::vector<std::pair<std::int32_t, std::int32_t>> crcs;
    void Position(std::int32_t value) override {
      positions.push_back(value);
      crcs.emplace_back(q->PlainCRC(), q->EncryptedCRC());
    }
  };
  std::vector<std::int32_t> single_thread;
  for (const std::int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    WatchingBar bar;
    TQuarnel q;
    bar.q = &q;
    q.Key("key");
    q.BufferSize(B);
    q.ThreadCount(threads);
    q.ProgressBar(&bar);
    ASSERT_EQ(q.EncryptFile(dir.path("big"), dir.path("big.qrn")), Ok);
    ASSERT_EQ(bar.positions.size(), 47u);
    if (threads == 1) {
      single_thread = bar.positions;
      for (const std::size_t k : {1u, 2u, 16u, 45u})
        EXPECT_EQ(bar.crcs[k - 1], prefix_crcs(k)) << "chunk " << k;
    } else {
      EXPECT_EQ(bar.positions, single_thread);
    }
  }
  // Decryption: the cipher checksum at position k is that of the first k
  // records, which are those of the prefix's container.
  WatchingBar bar;
  TQuarnel q;
  bar.q = &q;
  q.Key("key");
  q.ProgressBar(&bar);
  ASSERT_EQ(q.DecryptFile(dir.path("big.qrn"), dir.path("restored")), Ok);
  ASSERT_EQ(bar.positions.size(), 47u);
  for (const std::size_t k : {1u, 30u})
    EXPECT_EQ(bar.crcs[k - 1].second, prefix_crcs(k).second) << "record " << k;
  EXPECT_EQ(read_file(dir.path("restored")), plain);
}

// A damaged plain size below 1000 while more than 1,000,000 bytes are
// consumed would divide by zero; the bar shows full instead.
TEST(FileOperations, ProgressNeverDividesByZero) {
  TempDir dir;
  Bytes c = make_container(dir, pattern251(1'200'000));
  set_field32(c, after_name(c), 500);
  write_file(dir.path("odd.qrn"), c);
  RecordingBar bar;
  TQuarnel q;
  q.Key("key");
  q.ProgressBar(&bar);
  EXPECT_NE(q.DecryptFile(dir.path("odd.qrn"), dir.path("odd")), Ok);
  ASSERT_GT(bar.positions.size(), 1000u);
  EXPECT_EQ(bar.positions[1000], 100);
}

// At exactly 1,000,000 bytes consumed the position is still taken from the
// whole counts. A decryption reaches that count after a record: with
// B = 8192 and a 49-byte name, 39 + 49 + 122 × (4 + 8192) is 1,000,000.
// Of a plain size of 1,000,999 the whole counts give 99 there, the
// thousands 100.
TEST(FileOperations, ProgressAtExactlyOneMillionBytes) {
  TempDir dir;
  write_file(dir.path("plain"), pattern251(1'000'999));
  TQuarnel q;
  q.Key("key");
  q.BufferSize(8192);
  ASSERT_EQ(q.EncryptFile(dir.path("plain"), dir.path("made.qrn")), Ok);
  write_file(dir.path("c.qrn"), with_stored_name(read_file(dir.path("made.qrn")), std::string(49, 'n')));
  RecordingBar bar;
  q.ProgressBar(&bar);
  ASSERT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("back")), Ok);
  ASSERT_EQ(bar.positions.size(), 124u) << "123 records and the final 100";
  EXPECT_EQ(bar.positions[120], 99) << "991,804 bytes";
  EXPECT_EQ(bar.positions[121], 99) << "1,000,000 bytes";
  EXPECT_EQ(bar.positions[122], 100) << "1,008,196 bytes";
}
