// The tool's own file services, on the system's calls, against the
// library's platform layer that the component's operations use: a name the
// tool checks before an operation must be judged as the operation judges it.
#include <gtest/gtest.h>
#include <quarnel/quarnel.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/console_key_form.h"
#include "cli/support/console_text.h"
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

// A key typed at a Windows console comes as bytes of the console's code
// page: its text, and back to those bytes, with no best fit. Where the
// system has no code pages there is nothing to convert.
TEST(ToolSupport, ConsoleCodePageBytesOfAText) {
  if (!support::code_page_bytes("a", 850)) GTEST_SKIP() << "this system has no code pages";
  struct Case {
    const char* text;  // UTF-8
    unsigned code_page;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"Schl\xC3\xBCssel", 850, "Schl\x81ssel"},
      {"Schl\xC3\xBCssel", 437, "Schl\x81ssel"},
      {"Schl\xC3\xBCssel", 1252, "Schl\xFCssel"},
      {"\xC3\xA9t\xC3\xA9", 850, "\x82t\x82"},
      {"\xCE\xA9", 437, "\xEA"},            // Ω has a byte in 437
      {"\xCE\xA9", 850, std::nullopt},      // and none in 850: no best fit
      {"\xE2\x82\xAC", 437, std::nullopt},  // nor € in 437
      {"plain", 850, "plain"},
      {"caf\xE9", 850, std::nullopt},  // no UTF-8: no text to convert
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.code_page));
    EXPECT_EQ(support::code_page_bytes(c.text, c.code_page), c.bytes);
    if (c.bytes) {
      EXPECT_EQ(support::code_page_text(*c.bytes, c.code_page), std::string(c.text));
    }
  }
}

// The console form is tried only when neither of the rule's forms opens a
// container, and only where it differs from both: a container made under
// the console's bytes opens, and the component gets the text's key back.
TEST(ToolSupport, ConsoleFormOpensOnlyWhatTheRuleCannot) {
  TempDir dir;
  const std::string text = "Schl\xC3\xBCssel";
  quarnel::cli::ConsoleKeyForm console;
  console.set(text, "Schl\x81ssel");
  ASSERT_FALSE(console.empty());
  for (const char* made_under : {"Schl\x81ssel", "Schl\xFCssel", "Schl\xC3\xBCssel", "Schlussel"}) {
    SCOPED_TRACE(made_under);
    TQuarnel maker;
    maker.Key(made_under);
    const Bytes plain = {1, 2, 3};
    Bytes container;
    ASSERT_EQ(maker.EncryptBytes(plain.data(), plain.size(), container, "p", 0, 0.0), 0);
    write_file(dir.path("c.qrn"), container);
    TQuarnel q;
    q.KeyFromText(text);
    const bool only_console = std::string(made_under) == "Schl\x81ssel";
    EXPECT_EQ(console.key_for(q, dir.path("c.qrn")), only_console);
    const bool opens = std::string(made_under) != "Schlussel";
    EXPECT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("back")), opens ? 0 : quarnel::WrongKey);
    if (only_console) {
      EXPECT_EQ(q.MatchedKeyForm(), quarnel::KeyForm::Key);
      console.restore(q);
      EXPECT_EQ(q.Key(), "Schl\xFCssel");
    }
  }
  TQuarnel unread;
  EXPECT_FALSE(console.key_for(unread, dir.path("absent")));
  // Bytes that are one of the rule's forms add nothing.
  for (const char* same : {"Schl\xFCssel", "Schl\xC3\xBCssel"}) {
    quarnel::cli::ConsoleKeyForm none;
    none.set(text, same);
    EXPECT_TRUE(none.empty()) << same;
  }
}
