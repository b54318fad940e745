// A container's header without the key.
#include <gtest/gtest.h>
#include <quarnel/container_info.h>
#include <quarnel/quarnel.h>

#include <cerrno>

#include "file_fixtures.h"

using namespace quarnel;

TEST(ContainerInfo, HeaderWithoutTheKey) {
  TempDir dir;
  const Bytes plain = pattern251(3000);
  TQuarnel q;
  q.Key("not needed to read it");
  // The mode and buffer size differ from the component's defaults, so an info that merely echoed
  // those would fail.
  q.CBCMode(false);
  q.BufferSize(2048);
  Bytes c;
  ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), c, "notes.txt", AttrReadOnly, 46000.25), Ok);
  write_file(dir.path("c.qrn"), c);

  ContainerInfo info;
  ASSERT_EQ(read_container_info(dir.path("c.qrn"), info), Ok);
  EXPECT_FALSE(info.chained);
  EXPECT_EQ(info.encryption_date, 46000.25);
  EXPECT_EQ(info.stored_name, "notes.txt");
  EXPECT_EQ(info.plain_size, 3000);
  EXPECT_EQ(info.attributes, AttrReadOnly);
  EXPECT_EQ(info.buffer_size, 2048);
  EXPECT_EQ(info.container_size, static_cast<std::int64_t>(c.size()));

  struct Case {
    const char* name;
    Bytes bytes;
    std::int32_t result;
  };
  // The name length at offset 27 was 9; setting its two low bytes to 1 makes it 0x0101 = 257, one
  // above the limit.
  Bytes bad_length = c;
  bad_length[27] = 0x01;  // a name length of 257 or more
  bad_length[28] = 0x01;
  // 12 bytes end inside the key check, and 35 leave 4 of the 9 name bytes.
  const Case cases[] = {
      {"not a container", Bytes(c.size(), 'x'), NotAContainer},
      {"inside the key check", Bytes(c.begin(), c.begin() + 12), HeaderCutShort},
      {"inside the name", Bytes(c.begin(), c.begin() + 35), HeaderCutShort},
      {"name length out of range", bad_length, NameLengthOutOfRange},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    write_file(dir.path("k.qrn"), k.bytes);
    EXPECT_EQ(read_container_info(dir.path("k.qrn"), info), k.result);
    // The same info serves all cases, so the size must be written anew on each call, even one that
    // refuses the container.
    EXPECT_EQ(info.container_size, static_cast<std::int64_t>(k.bytes.size()));
    // Bad content is not a system failure, so no system error goes with it.
    EXPECT_EQ(info.system_error, 0);
  }
#ifndef _WIN32
  EXPECT_EQ(read_container_info(dir.path("absent"), info), CannotOpenInput);
  EXPECT_EQ(info.system_error, ENOENT);
#endif
}

// Where a container ends as a decryption takes it, and where a writer's
// records lie: what a tool reports of bytes appended after a container and
// of where damage starts.
TEST(ContainerInfo, ContainerLengthAndRecordOffsets) {
  TempDir dir;
  const Bytes plain = pattern251(5000);
  TQuarnel q;
  q.BufferSize(1024);
  Bytes c;
  ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), c, "five.bin", AttrNormal, 46000.25), Ok);
  const auto size = static_cast<std::int64_t>(c.size());
  const std::int64_t name_length = 8;
  // Four full records of 1024 and one of 904: the trailer follows the last.
  EXPECT_EQ(writer_record_offset(name_length, 1024, 0), kHeaderFixedLength + name_length);
  EXPECT_EQ(writer_record_offset(name_length, 1024, 1024), kHeaderFixedLength + name_length + 4 + 1024);
  EXPECT_EQ(writer_record_offset(name_length, 1024, 5000), size - kTrailerLength);
  // A last chunk of 883 bytes is stored padded to 888: the trailer follows
  // its pad bytes.
  Bytes odd;
  ASSERT_EQ(q.EncryptBytes(plain.data(), 4979, odd, "five.bin", AttrNormal, 46000.25), Ok);
  EXPECT_EQ(writer_record_offset(name_length, 1024, 4979),
            static_cast<std::int64_t>(odd.size()) - kTrailerLength);

  Bytes appended = c;
  appended.insert(appended.end(), c.begin(), c.end());
  // Cut inside the second record's length field.
  Bytes cut(c.begin(), c.begin() + writer_record_offset(name_length, 1024, 1024) + 2);
  // Records shorter than the recorded buffer size, as another writer may
  // cut them: the length is found by walking the records.
  Bytes short_records = c;
  short_records[static_cast<std::size_t>(kHeaderFixedLength + name_length - 3)] = 0x08;  // 1024 -> 2048
  const struct {
    const char* name;
    const Bytes& bytes;
    std::int64_t length;
  } cases[] = {
      {"sound", c, size},
      {"another container appended", appended, size},
      {"cut inside a length field", cut, -1},
      {"cut inside the header", Bytes(c.begin(), c.begin() + 40), -1},
      {"records shorter than the buffer size", short_records, size},
  };
  for (const auto& k : cases) {
    write_file(dir.path("c.qrn"), k.bytes);
    EXPECT_EQ(container_length(dir.path("c.qrn")), k.length) << k.name;
  }
  EXPECT_EQ(container_length(dir.path("absent")), -1);
}
