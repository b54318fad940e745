// --remove-input and --check end to end: which inputs go, which stay and
// why, and what a removal that cannot be made leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "file_fixtures.h"
#include "tool_runs.h"

namespace {

bool exists(const TempDir& dir, const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(dir.path(name), ec));
}

}  // namespace

// Each input goes once its output is written, and the outputs bring back
// exactly what went: one file, a read-only one (removed as rm -f would),
// a walk into a mirror and back out of it.
TEST(CliRemoveInput, RemovesEachInputBehindItsOutput) {
  TempDir dir;
  const Bytes a = pattern251(70'001), b = pattern251(5), c = pattern251(1);
  write_file(dir.path("a"), a);
  std::filesystem::create_directories(dir.path("tree/sub"));
  write_file(dir.path("tree/b"), b);
  write_file(dir.path("tree/sub/c"), c);
  ASSERT_EQ(::chmod(dir.path("tree/b").c_str(), 0400), 0);

  ToolRun r = run_tool(dir, {"encrypt", "--remove-input", "a"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(dir, "a"));
  EXPECT_EQ(r.err, "quarnel: removed \"a\" (its output \"a.qrn\" is on the device)\n");
  r = run_tool(dir, {"decrypt", "--remove-input", "a.qrn"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(dir, "a.qrn"));
  EXPECT_EQ(read_file(dir.path("a")), a);
  EXPECT_NE(r.err.find("removed \"a.qrn\" (its output \"a\" is on the device, read back and matched)"),
            std::string::npos)
      << r.err;
  // A name recorded in its Windows-1252 form is matched in that form.
  std::filesystem::rename(dir.path("a"), dir.path("caf\xc3\xa9"));
  r = run_tool(dir, {"encrypt", "--remove-input", "--check", "caf\xc3\xa9"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(dir, "caf\xc3\xa9"));
  ASSERT_EQ(run_tool(dir, {"decrypt", "-o", "again", "caf\xc3\xa9.qrn"}).status, 0);
  EXPECT_EQ(read_file(dir.path("again")), a);
  // Beside a Latin-1 name of the same bytes, the UTF-8 one records itself as
  // it stands, and is matched so.
  std::filesystem::create_directories(dir.path("alike"));
  write_file(dir.path("alike/caf\xe9"), b);
  write_file(dir.path("alike/caf\xc3\xa9"), c);
  r = run_tool(dir, {"encrypt", "-r", "--remove-input", "--check", "alike"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(dir, "alike/caf\xe9"));
  EXPECT_FALSE(exists(dir, "alike/caf\xc3\xa9"));

  r = run_tool(dir, {"encrypt", "-r", "-j", "2", "--remove-input", "--check", "-O", "vault", "tree"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(dir, "tree/b"));
  EXPECT_FALSE(exists(dir, "tree/sub/c"));
  EXPECT_NE(r.err.find("2 encrypted, 0 skipped, 0 failed, 2 inputs removed"), std::string::npos) << r.err;
  r = run_tool(dir, {"decrypt", "-r", "--remove-input", "--json", "-O", "back", "vault"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.path("back/b")), b);
  EXPECT_EQ(read_file(dir.path("back/sub/c")), c);
  EXPECT_FALSE(exists(dir, "vault/b.qrn"));
  EXPECT_FALSE(exists(dir, "vault/sub/c.qrn"));
  EXPECT_NE(r.out.find("\"output\": \"back/sub/c\", \"status\": 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"removed\": true}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"status\": 0, \"removed\": 2}}"), std::string::npos) << r.out;
}

// What is never removed, each with a note and status 0: a link named as
// FILE (and the file it leads to), a file with other hard links, standard
// input, a file whose output is a device.
TEST(CliRemoveInput, KeepsWhatItMustNotRemove) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> lay_out;
    std::vector<std::string> args;
    std::vector<const char*> kept;
    const char* note;
  };
  const Bytes data = pattern251(3000);
  const auto one_file = [&](const TempDir& d) { write_file(d.path("f"), data); };
  const Case cases[] = {
      {"a link",
       [&](const TempDir& d) {
         one_file(d);
         std::filesystem::create_symlink("f", d.path("l"));
       },
       {"encrypt", "--remove-input", "--check", "l"},
       {"l", "f"},
       "kept \"l\": it is a symbolic link; neither it nor the file it leads to is removed"},
      {"a hard link",
       [&](const TempDir& d) {
         one_file(d);
         std::filesystem::create_hard_link(d.path("f"), d.path("h"));
       },
       {"encrypt", "--remove-input", "f"},
       {"f", "h"},
       "kept \"f\": it has other hard links, under which its data would stay"},
      {"standard input",
       one_file,
       {"encrypt", "--remove-input", "-o", "c.qrn", "-"},
       {"f"},
       "kept standard input: it is no file to remove"},
      {"an output that is a device",
       one_file,
       {"encrypt", "--remove-input", "-o", "/dev/null", "f"},
       {"f"},
       "kept \"f\": its output \"/dev/null\" is no file that could be read back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.lay_out(dir);
    const ToolRun r = run_tool(dir, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : c.kept) EXPECT_EQ(read_file(dir.path(name)), data) << name;
    EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("removed \""), std::string::npos) << r.err;
  }
}

// A folder that does not let its names be removed: the output is kept, the
// input too, one line says why, and the status is 2.
TEST(CliRemoveInput, ReadOnlyFolderKeepsBoth) {
  if (::geteuid() == 0) GTEST_SKIP() << "needs an ordinary user: the superuser removes from any folder";
  TempDir dir;
  std::filesystem::create_directories(dir.path("ro"));
  write_file(dir.path("ro/f"), pattern251(100));
  ASSERT_EQ(::chmod(dir.path("ro").c_str(), 0555), 0);
  const ToolRun r = run_tool(dir, {"encrypt", "--remove-input", "-O", "out", "ro/f"});
  ::chmod(dir.path("ro").c_str(), 0755);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err,
            "quarnel: error: \"ro/f\": cannot remove it: Permission denied; it is kept, and so is its output "
            "\"out/f.qrn\"\n");
  EXPECT_EQ(read_file(dir.path("ro/f")), pattern251(100));
  ASSERT_EQ(run_tool(dir, {"decrypt", "-o", "back", "out/f.qrn"}).status, 0);
  EXPECT_EQ(read_file(dir.path("back")), pattern251(100));
}

// Options that cannot go together, refused before anything is read.
TEST(CliRemoveInput, RefusedCombinations) {
  TempDir dir;
  write_file(dir.path("f"), pattern251(10));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"encrypt", "--remove-input", "-o", "-", "f"},
           {"decrypt", "--check", "-o", "-", "f"},
           {"verify", "--remove-input", "f"},
           {"rekey", "--remove-input", "f"},
       }) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const ToolRun r = run_tool(dir, args);
    EXPECT_EQ(r.status, 64) << r.err;
    EXPECT_TRUE(exists(dir, "f"));
  }
}

// rekey -O: each old container goes once its new one, under the new key,
// is in the folder and (with --check) read back and matched.
TEST(CliRemoveInput, RekeyIntoAFolderRemovesTheOldContainers) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("old/sub"));
  write_file(dir.path("old/a"), pattern251(40'000));
  write_file(dir.path("old/sub/b"), pattern251(7));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-r", "--remove-input", "old"}).status, 0);
  write_file(dir.path("new-key"), text_bytes("another horse\n"));
  const ToolRun r = run_tool(
      dir, {"rekey", "-r", "-O", "new", "--remove-input", "--check", "--new-key-file", "new-key", "old"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(dir, "old/a.qrn"));
  EXPECT_FALSE(exists(dir, "old/sub/b.qrn"));
  EXPECT_NE(r.err.find("removed \"old/sub/b.qrn\" (its output \"new/sub/b.qrn\" is on the device, read back "
                       "and matched)"),
            std::string::npos)
      << r.err;
  const ToolRun back = run_tool(dir, {"decrypt", "-r", "-O", "back", "new"}, "another horse");
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(read_file(dir.path("back/a")), pattern251(40'000));
  EXPECT_EQ(read_file(dir.path("back/sub/b")), pattern251(7));

  // Into its own folder (with --force) the new container takes the old
  // one's place: it is kept, never removed as if it were the old one.
  write_file(dir.path("newer-key"), text_bytes("a third horse\n"));
  const ToolRun own = run_tool(dir,
                               {"rekey", "-O", "new", "--force", "--remove-input", "--check",
                                "--new-key-file", "newer-key", "new/a.qrn"},
                               "another horse");
  ASSERT_EQ(own.status, 0) << own.err;
  ASSERT_EQ(run_tool(dir, {"decrypt", "-o", "again", "new/a.qrn"}, "a third horse").status, 0);
  EXPECT_EQ(read_file(dir.path("again")), pattern251(40'000));
}
