// Salvage: a decryption of a container cut short or with a chunk length out
// of range keeps the records before the bad one, placed as damaged data is.
#include <gtest/gtest.h>

#include "file_fixtures.h"

TEST(Salvage, KeepsTheRecordsBeforeTheDamage) {
  TempDir dir;
  const Bytes plain = pattern251(100'000);
  write_file(dir.path("plain"), plain);
  TQuarnel q;
  q.Key("salvage");
  q.ThreadCount(4);  // the records go out in runs, also from several threads
  ASSERT_EQ(q.EncryptFile(dir.path("plain"), dir.path("c.qrn"), "plain"), quarnel::Ok);
  const Bytes c = read_file(dir.path("c.qrn"));
  const std::size_t header = 43 + 5, record = 4 + 8192;
  struct Case {
    const char* name;
    Bytes container;
    std::int32_t result;
    std::size_t records_back;
  };
  Bytes bad_length = c;
  bad_length[header + 5 * record + 3] = 0x40;  // the sixth chunk length, far above the buffer size
  const Case cases[] = {
      {"cut inside the seventh record", Bytes(c.begin(), c.begin() + header + 6 * record + 100),
       quarnel::RecordCutShort, 6},
      {"a chunk length out of range", bad_length, quarnel::ChunkLengthOutOfRange, 5},
      {"cut inside the first record", Bytes(c.begin(), c.begin() + header + 10), quarnel::RecordCutShort, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    write_file(dir.path("damaged.qrn"), k.container);
    q.Salvage(false);
    EXPECT_EQ(q.DecryptFile(dir.path("damaged.qrn"), dir.path("out")), k.result);
    EXPECT_FALSE(std::filesystem::exists(dir.path("out"))) << "nothing is kept unasked";
    q.Salvage(true);
    EXPECT_EQ(q.DecryptFile(dir.path("damaged.qrn"), dir.path("out")), k.result);
    EXPECT_EQ(q.OutputFileName(), dir.path("out"));
    EXPECT_EQ(read_file(dir.path("out")),
              Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(k.records_back * 8192)));
    // A file that has the name keeps it; the salvage goes beside.
    EXPECT_EQ(q.DecryptFile(dir.path("damaged.qrn"), dir.path("out")), k.result);
    EXPECT_EQ(q.OutputFileName(), dir.path("out.damaged"));
    std::filesystem::remove(dir.path("out"));
    std::filesystem::remove(dir.path("out.damaged"));
  }
  // A wrong key has nothing to give back.
  q.Key("another");
  EXPECT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("out")), quarnel::WrongKey);
  EXPECT_FALSE(std::filesystem::exists(dir.path("out")));
}

// SalvageFile goes on past a bad chunk length: with the records around it
// in a writer's layout, the bad record is deciphered with the length the
// layout gives it and every later byte keeps its offset, in both modes and
// wherever the bad record lies (first, middle, a short last one).
TEST(Salvage, PastABadChunkLengthEveryRecordComesBack) {
  TempDir dir;
  const Bytes plain = pattern251(100'000);  // 12 chunks of 8192 and one of 1696
  write_file(dir.path("plain"), plain);
  const std::int64_t header = 43 + 5, record = 4 + 8192;
  struct Place {
    const char* name;
    std::int64_t index;
    std::int32_t length;
  };
  const Place places[] = {{"first", 0, 8192}, {"middle", 6, 8192}, {"last", 12, 1696}};
  for (const bool chained : {true, false}) {
    TQuarnel q;
    q.Key("salvage");
    q.CBCMode(chained);
    q.ThreadCount(3);
    ASSERT_EQ(q.EncryptFile(dir.path("plain"), dir.path("c.qrn"), "plain"), quarnel::Ok);
    const Bytes c = read_file(dir.path("c.qrn"));
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(p.name) + (chained ? " chained" : " plain"));
      Bytes bad = c;
      const std::int64_t at = header + p.index * record;
      bad[static_cast<std::size_t>(at + 3)] = 0x40;
      write_file(dir.path("bad.qrn"), bad);
      std::filesystem::remove(dir.path("out"));
      quarnel::SalvageOutcome o;
      EXPECT_EQ(q.SalvageFile(dir.path("bad.qrn"), dir.path("out"), o), quarnel::ChunkLengthOutOfRange);
      EXPECT_FALSE(q.Salvage()) << "the property keeps its value";
      EXPECT_EQ(read_file(dir.path("out")), plain);
      EXPECT_TRUE(o.PastDamage);
      EXPECT_TRUE(o.WriterLayout);
      EXPECT_EQ(o.Salvaged, 100'000);
      EXPECT_EQ(o.DamageAt, at);
      ASSERT_EQ(o.Holes.size(), 1u);
      EXPECT_EQ(o.Holes[0].PlainOffset, p.index * 8192);
      EXPECT_EQ(o.Holes[0].PlainLength, p.length);
      EXPECT_EQ(o.Holes[0].ContainerOffset, at);
      EXPECT_TRUE(o.Holes[0].Repaired);
    }
  }
}

// Records that do not fit a writer's layout after the bad one (a second
// bad length, lengths that do not add up, a container cut short) keep
// nothing past it, as Salvage does; a whole container or one damaged only
// in its checksums lists no hole.
TEST(Salvage, RecordsOutOfTheLayoutKeepNothingPastTheDamage) {
  TempDir dir;
  const Bytes plain = pattern251(100'000);
  write_file(dir.path("plain"), plain);
  TQuarnel q;
  q.Key("salvage");
  ASSERT_EQ(q.EncryptFile(dir.path("plain"), dir.path("c.qrn"), "plain"), quarnel::Ok);
  const Bytes c = read_file(dir.path("c.qrn"));
  const std::size_t header = 43 + 5, record = 4 + 8192;
  Bytes two = c;
  two[header + 4 * record + 3] = 0x40;
  two[header + 5 * record + 3] = 0x40;
  Bytes short_later = c;
  short_later[header + 4 * record + 3] = 0x40;
  short_later[header + 6 * record + 1] = 0x10;  // 4096 + 8192: in range, but then the lengths do not add up
  Bytes bit = c;
  bit[c.size() - 8] ^= 1;  // the plain checksum
  struct Case {
    const char* name;
    Bytes container;
    std::int32_t result;
    std::size_t records_back;
    bool layout;
    std::int64_t damage_at;
  };
  const Case cases[] = {
      {"two bad lengths", two, quarnel::ChunkLengthOutOfRange, 4, false, std::int64_t(header + 4 * record)},
      {"lengths that do not add up", short_later, quarnel::ChunkLengthOutOfRange, 4, false,
       std::int64_t(header + 4 * record)},
      {"cut short", Bytes(c.begin(), c.begin() + header + 7 * record + 9), quarnel::RecordCutShort, 7, false,
       std::int64_t(header + 7 * record)},
      {"a flipped checksum bit", bit, quarnel::PlainChecksumMismatch, 13, true, -1},
      {"whole", c, quarnel::Ok, 13, true, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    write_file(dir.path("bad.qrn"), k.container);
    std::filesystem::remove(dir.path("out"));
    quarnel::SalvageOutcome o;
    EXPECT_EQ(q.SalvageFile(dir.path("bad.qrn"), dir.path("out"), o), k.result);
    const std::size_t back = std::min(k.records_back * 8192, plain.size());
    EXPECT_EQ(read_file(dir.path("out")),
              Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(back)));
    EXPECT_EQ(o.Salvaged, static_cast<std::int64_t>(back));
    EXPECT_EQ(o.WriterLayout, k.layout);
    EXPECT_FALSE(o.PastDamage);
    EXPECT_TRUE(o.Holes.empty());
    EXPECT_EQ(o.DamageAt, k.damage_at);
  }
}
