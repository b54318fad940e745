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
