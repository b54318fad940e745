// The public services a tool needs besides the component: a container's
// header without the key, and a named input opened for the stream forms.
#include <gtest/gtest.h>
#include <quarnel/container_info.h>
#include <quarnel/file_streams.h>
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

// A named input opened by the caller and handed to a stream form gives the
// container the file form gives.
TEST(ContainerInfo, OpenedInputIntoTheStreamForms) {
  TempDir dir;
  const Bytes plain = pattern251(70'000);
  write_file(dir.path("plain.bin"), plain);
  // Starts at -1 so that the 0 below proves a successful open writes it.
  std::int32_t error = -1;
  const FileHandle in = open_input_file(dir.path("plain.bin"), &error);
  ASSERT_NE(in, kInvalidHandle);
  EXPECT_EQ(error, 0);
  // The plain size stands in the header ahead of the data, so the stream form needs it before
  // reading.
  const std::int64_t size = file_size(in);
  EXPECT_EQ(size, 70'000);
  FileSource source(in, size);
  TQuarnel q;
  Bytes streamed;
  MemorySink sink(streamed);
  ASSERT_EQ(q.EncryptStream(source, sink, "plain.bin", size, AttrNormal, 46000.5), Ok);
  // The handle still belongs to the caller after encryption; neither the source nor EncryptStream
  // has closed it.
  EXPECT_TRUE(close_file(in));
  Bytes whole;
  // Name, attributes and date must match the streamed call, as all three are stored in the header.
  // At the default buffer size, 70,000 bytes make eight full chunks and one of 4464.
  ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), whole, "plain.bin", AttrNormal, 46000.5), Ok);
  EXPECT_EQ(streamed, whole);

  EXPECT_EQ(open_input_file(dir.path("absent"), &error), kInvalidHandle);
#ifndef _WIN32
  EXPECT_EQ(error, ENOENT);
#endif
}
