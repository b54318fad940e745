// The tool's own file services, on the system's calls, against the
// library's platform layer that the component's operations use: a name the
// tool checks before an operation must be judged as the operation judges it.
#include <gtest/gtest.h>
#include <quarnel/quarnel.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "cli/support/files.h"
#include "file_fixtures.h"
#include "platform/file_services.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace support = quarnel::cli::support;
namespace pf = quarnel::platform;

namespace {

// Files, a folder, and on POSIX the links, a FIFO and a read-only file
// whose judgement differs between following and not.
std::vector<std::string> make_names(TempDir& dir) {
  write_file(dir.path("file"), {1, 2, 3});
  std::filesystem::create_directory(dir.path("sub"));
  std::vector<std::string> names = {"file", "sub", "absent", ""};
#ifndef _WIN32
  write_file(dir.path("read-only"), {4});
  std::filesystem::permissions(dir.path("read-only"), std::filesystem::perms::owner_read);
  EXPECT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("file", dir.path("to-file"));
  std::filesystem::create_symlink(dir.path("fifo"), dir.path("to-fifo"));
  std::filesystem::create_symlink("sub", dir.path("to-sub"));
  std::filesystem::create_symlink("sub/none", dir.path("dangling"));
  names.insert(names.end(), {"read-only", "fifo", "to-file", "to-fifo", "to-sub", "dangling"});
#endif
  return names;
}

}  // namespace

TEST(ToolSupport, JudgesNamesAsTheOperationsDo) {
  TempDir dir;
  for (const std::string& name : make_names(dir)) {
    const std::string path = name.empty() ? "" : dir.path(name);
    SCOPED_TRACE(name);
    for (const bool follow : {true, false})
      EXPECT_EQ(support::output_name_taken(path, follow), pf::output_name_taken(path, follow)) << follow;
    EXPECT_EQ(support::file_attributes(path), pf::attributes(path));
  }
}

TEST(ToolSupport, OpensReadsAndTellsFilesApart) {
  TempDir dir;
  make_names(dir);
  std::int32_t error = -1;
  const quarnel::FileHandle in = support::open_input_file(dir.path("file"), &error);
  ASSERT_NE(in, quarnel::kInvalidHandle);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(support::file_size(in), 3);
  EXPECT_TRUE(support::positioned_file(in));
  EXPECT_TRUE(support::same_file(in, dir.path("file")));
  EXPECT_FALSE(support::same_file(in, dir.path("sub")));
  EXPECT_FALSE(support::same_file(in, dir.path("absent")));
#ifndef _WIN32
  EXPECT_TRUE(support::same_file(in, dir.path("to-file")));
#endif
  EXPECT_TRUE(support::close_file(in));

  EXPECT_EQ(support::open_input_file(dir.path("absent"), &error), quarnel::kInvalidHandle);
  EXPECT_NE(error, 0);
  EXPECT_EQ(support::open_input_file("", &error), quarnel::kInvalidHandle);
  EXPECT_NE(error, 0);
#ifndef _WIN32
  EXPECT_EQ(error, ENOENT);
  // A folder opens on POSIX, but it holds no bytes: refused as the operations refuse it.
  EXPECT_EQ(support::open_input_file(dir.path("sub"), &error), quarnel::kInvalidHandle);
  EXPECT_EQ(error, EISDIR);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_FALSE(support::positioned_file(pipe_ends[0]));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
#endif
}

// A named input opened by the caller and handed to a stream form gives the
// container the file form gives.
TEST(ToolSupport, OpenedInputIntoTheStreamForms) {
  TempDir dir;
  const Bytes plain = pattern251(70'000);
  write_file(dir.path("plain.bin"), plain);
  std::int32_t error = -1;
  const quarnel::FileHandle in = support::open_input_file(dir.path("plain.bin"), &error);
  ASSERT_NE(in, quarnel::kInvalidHandle);
  EXPECT_EQ(error, 0);
  const std::int64_t size = support::file_size(in);
  EXPECT_EQ(size, 70'000);
  quarnel::FileSource source(in, size);
  TQuarnel q;
  Bytes streamed;
  quarnel::MemorySink sink(streamed);
  ASSERT_EQ(q.EncryptStream(source, sink, "plain.bin", size, quarnel::AttrNormal, 46000.5), quarnel::Ok);
  EXPECT_TRUE(support::close_file(in));
  Bytes whole;
  ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), whole, "plain.bin", quarnel::AttrNormal, 46000.5),
            quarnel::Ok);
  EXPECT_EQ(streamed, whole);
}
