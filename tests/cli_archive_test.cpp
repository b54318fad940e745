// The tool over whole archives: verify, --salvage, -r walks and the
// modification times, end to end on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <quarnel/container_info.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>

#include "file_fixtures.h"
#include "tool_runs.h"

namespace {

std::size_t lines_of(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every file under `root`, with its bytes, by path relative to `root`.
std::map<std::string, Bytes> tree_of(const std::string& root) {
  std::map<std::string, Bytes> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = e.path().lexically_relative(root).generic_string();
    files[rel] = e.is_regular_file() ? read_file(e.path().string()) : Bytes{};
  }
  return files;
}

// The wall time now in the process's zone, as strftime's `format` gives it
// (`info` shows a stored date as "%Y-%m-%dT%H:%M:%S" and milliseconds).
std::string wall_time_now(const char* format) {
  // The precise clock: time() may read a coarse one that lags it.
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// Today's date in the local time zone.
std::string local_date_now() {
  return wall_time_now("%Y-%m-%d");
}

// The wall time now in `zone`, to the second.
std::string wall_time_in(const char* zone) {
  const InTimeZone in(zone);
  return wall_time_now("%Y-%m-%dT%H:%M:%S");
}

std::filesystem::file_time_type some_past_time() {
  return std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
}

}  // namespace

// verify checks what decrypt checks, writes nothing, gives one line per
// file and the status of the first that failed.
TEST(CliArchive, VerifyWritesNothing) {
  TempDir dir;
  write_file(dir.path("plain"), pattern251(50'000));
  ASSERT_EQ(run_tool(dir, {"encrypt", "plain"}).status, 0);
  const Bytes c = read_file(dir.path("plain.qrn"));
  Bytes flipped = c;
  flipped[flipped.size() / 2] ^= 4;
  write_file(dir.path("flipped.qrn"), flipped);
  write_file(dir.path("cut.qrn"), Bytes(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(c.size() / 2)));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-o", "other.qrn", "plain"}, "another key").status, 0);
  const auto before = dir.listing();

  struct Case {
    const char* file;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"plain.qrn", 0,
       "verified \"plain.qrn\": key and checksums match (50000 bytes, restores as \"plain\")"},
      {"flipped.qrn", 7, "\"flipped.qrn\": checksum mismatch"},
      {"cut.qrn", 13, "\"cut.qrn\": cut short inside its data"},
      {"other.qrn", 5, "\"other.qrn\": wrong key"},
      {"plain", 3, "\"plain\": not a container"},
      {"absent.qrn", 1, "\"absent.qrn\": cannot open or read the input: No such file or directory"},
  };
  std::vector<std::string> all{"verify"};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    const ToolRun r = run_tool(dir, {"verify", k.file});
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(lines_of(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
    all.push_back(k.file);
  }
  const ToolRun r = run_tool(dir, all);
  EXPECT_EQ(r.status, 7) << "the first that failed, in the order given";
  EXPECT_EQ(lines_of(r.err), std::size(cases)) << r.err;
  EXPECT_EQ(run_shell(dir, "\"$Q\" verify - <plain.qrn"), 5) << "another key in run_shell";
  EXPECT_EQ(run_shell(dir, "QUARNEL_KEY='correct horse' \"$Q\" verify - <plain.qrn"), 0)
      << slurp(dir.path(".stderr"));
  std::filesystem::remove(dir.path(".stderr"));
  EXPECT_EQ(dir.listing(), before) << "verify left something behind";
  EXPECT_EQ(run_tool(dir, {"verify", "-o", "x", "plain.qrn"}).status, 64);
}

// --salvage keeps the plain bytes of every record before the damage, says
// how many came back and where the damage starts, and never replaces a file.
TEST(CliArchive, SalvageKeepsWhatComesBeforeTheDamage) {
  TempDir dir;
  const Bytes plain = pattern251(200'000);
  write_file(dir.path("data"), plain);
  ASSERT_EQ(run_tool(dir, {"encrypt", "data"}).status, 0);
  const Bytes c = read_file(dir.path("data.qrn"));
  const std::size_t header = 43 + 4, record = 4 + 8192;
  for (int percent : {50, 90}) {
    SCOPED_TRACE(percent);
    const std::size_t cut_at = c.size() * static_cast<std::size_t>(percent) / 100;
    write_file(dir.path("cut.qrn"), Bytes(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(cut_at)));
    // The records whole before the cut, and where the first one cut starts.
    const std::size_t whole = (cut_at - header) / record;
    const std::size_t back = whole * 8192, damage_at = header + whole * record;
    std::filesystem::remove(dir.path("out"));
    ToolRun r = run_tool(dir, {"decrypt", "-o", "out", "cut.qrn"});
    EXPECT_EQ(r.status, 13);
    EXPECT_FALSE(std::filesystem::exists(dir.path("out"))) << "nothing kept without --salvage";
    r = run_tool(dir, {"decrypt", "--salvage", "-o", "out", "cut.qrn"});
    EXPECT_EQ(r.status, 13);
    EXPECT_EQ(lines_of(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("salvaged " + std::to_string(back) +
                         " of the 200000 bytes into \"out\"; the damage starts "
                         "at byte " +
                         std::to_string(damage_at) + " of the container"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir.path("out")),
              Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(back)));
  }
  // An existing file keeps its name; the salvage goes beside it.
  write_file(dir.path("data"), text_bytes("newer"));
  ToolRun r = run_tool(dir, {"decrypt", "--salvage", "--force", "cut.qrn"});
  EXPECT_EQ(r.status, 13);
  EXPECT_EQ(slurp(dir.path("data")), "newer");
  EXPECT_NE(r.err.find("into \"data.damaged\""), std::string::npos) << r.err;
  // A chunk length out of range in a writer's layout: the record is
  // deciphered with its layout's length, listed as a repaired hole, and
  // every byte comes back; the status stays the damage's.
  Bytes bad_length = c;
  bad_length[header + 3 * record + 3] = 0x7f;
  write_file(dir.path("length.qrn"), bad_length);
  r = run_tool(dir, {"decrypt", "--salvage", "-o", "length", "length.qrn"});
  EXPECT_EQ(r.status, 12);
  EXPECT_EQ(read_file(dir.path("length")), plain);
  EXPECT_EQ(r.err,
            "quarnel: error: \"length.qrn\": damaged data: chunk length out of range; salvaged 200000 of the "
            "200000 bytes into \"length\"; the damage starts at byte " +
                std::to_string(header + 3 * record) +
                " of the container; 1 hole in its place\n"
                "quarnel: \"length.qrn\": hole of 8192 bytes at plain byte 24576, record at container byte " +
                std::to_string(header + 3 * record) + ": repaired, only its chunk length was bad\n");
  // A second bad length after it: not this writer's layout, nothing past the first.
  bad_length[header + 4 * record + 3] = 0x7f;
  write_file(dir.path("length.qrn"), bad_length);
  r = run_tool(dir, {"decrypt", "--salvage", "-o", "two", "length.qrn"});
  EXPECT_EQ(r.status, 12);
  EXPECT_EQ(read_file(dir.path("two")), Bytes(plain.begin(), plain.begin() + 3 * 8192));
  EXPECT_NE(r.err.find("salvaged 24576 of the 200000 bytes into \"two\"; the damage starts at byte " +
                       std::to_string(header + 3 * record) +
                       " of the container; the records after it are not in this writer's layout"),
            std::string::npos)
      << r.err;
#ifndef _WIN32
  // Into a FIFO: the records before the damage, counted as they went out.
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
  const pid_t reader = ::fork();
  if (reader == 0) {
    const std::string copy = "cat fifo >from-fifo";
    ::chdir(dir.path().c_str());
    ::execl("/bin/sh", "sh", "-c", copy.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  r = run_tool(dir, {"decrypt", "--salvage", "--force", "-o", "fifo", "length.qrn"});
  int waited = 0;
  ::waitpid(reader, &waited, 0);
  EXPECT_EQ(r.status, 12);
  EXPECT_EQ(read_file(dir.path("from-fifo")), Bytes(plain.begin(), plain.begin() + 3 * 8192));
  EXPECT_NE(r.err.find("salvaged 24576 of the 200000 bytes into \"fifo\""), std::string::npos) << r.err;
#endif
  // Damage the checksums cannot place: everything is kept, and said so.
  Bytes flipped = c;
  flipped[header + 100] ^= 1;
  write_file(dir.path("flipped.qrn"), flipped);
  r = run_tool(dir, {"decrypt", "--salvage", "-o", "flipped", "flipped.qrn"});
  EXPECT_EQ(r.status, 7);
  EXPECT_NE(r.err.find("salvaged 200000 of the 200000 bytes into \"flipped\"; the checksums do not tell"),
            std::string::npos)
      << r.err;
  // Not a container: nothing is written.
  r = run_tool(dir, {"decrypt", "--salvage", "-o", "nothing", "data"});
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(std::filesystem::exists(dir.path("nothing")));
}

// encrypt -r -O DIR mirrors a tree under DIR, decrypt -r gives its layout
// and bytes back, links are named and skipped, and a walk ends in a summary.
TEST(CliArchive, WalksMirrorATree) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("tree/a/deep"));
  std::filesystem::create_directories(dir.path("tree/empty"));
  std::filesystem::create_directories(dir.path("tree/b"));
  write_file(dir.path("tree/a/one.txt"), pattern251(30'000));
  write_file(dir.path("tree/a/deep/two"), text_bytes("two"));
  write_file(dir.path("tree/b/three.bin"), pattern251(70'001));
  write_file(dir.path("tree/top"), text_bytes("top"));
  ::chmod(dir.path("tree/b").c_str(), 0750);
  std::filesystem::create_symlink("../a/one.txt", dir.path("tree/b/link"));
  std::filesystem::create_symlink("..", dir.path("tree/a/loop"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-o", "tree/b/already.qrn", "tree/top"}).status, 0);
  // What a killed run leaves where the system makes no unnamed files, and
  // a file only like it.
  write_file(dir.path("tree/a/.quarnel-k3x9q2.tmp"), text_bytes("half"));
  write_file(dir.path("tree/a/.quarnel-k3x9q.tmp"), text_bytes("a user's"));
  const auto tree = tree_of(dir.path("tree"));

  ToolRun r = run_tool(dir, {"encrypt", "-r", "-j", "3", "-O", "vault/2026", "tree"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("skipped \"tree/b/link\": a link, which a walk does not follow"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("skipped \"tree/a/loop\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("skipped \"tree/a/.quarnel-k3x9q2.tmp\": an unfinished output"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("quarnel: 5 encrypted, 4 skipped, 0 failed\n"), std::string::npos) << r.err;
  EXPECT_EQ(TempDir::listing_of(dir.path("vault/2026")),
            (std::vector<std::string>{"a", "b", "empty", "top.qrn"}));
  EXPECT_TRUE(std::filesystem::exists(dir.path("vault/2026/a/deep/two.qrn")));
  struct stat st {};
  ASSERT_EQ(::stat(dir.path("vault/2026/b").c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0750u & ~mask);

  // Into the vault a file that is no container, and a container under an
  // unfinished output's name: decrypt and verify skip both.
  write_file(dir.path("vault/2026/notes"), text_bytes("not encrypted"));
  std::filesystem::copy_file(dir.path("vault/2026/top.qrn"), dir.path("vault/2026/.quarnel-0a1b2c.tmp"));
  r = run_tool(dir, {"verify", "-r", "vault"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("quarnel: 5 verified, 0 damaged, 0 wrong key, 2 skipped, 0 failed\n"),
            std::string::npos)
      << r.err;
  r = run_tool(dir, {"decrypt", "-r", "-O", "back", "vault/2026"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto back = tree_of(dir.path("back"));
  auto expected = tree;
  expected.erase("b/link");
  expected.erase("a/loop");
  expected.erase("b/already.qrn");
  expected.erase("a/.quarnel-k3x9q2.tmp");
  EXPECT_EQ(back, expected);

  // Without -O each output goes beside its input.
  r = run_tool(dir, {"decrypt", "-r", "-f", "vault"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.path("vault/2026/a/deep/two")), text_bytes("two"));
}

// A read-only folder is mirrored writable while its files are written and
// takes its own bits after them, both ways; as an ordinary user the files
// in it would otherwise all fail.
TEST(CliArchive, ReadOnlyFolderTakesItsBitsOnceFilled) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("tree/ro/inner"));
  write_file(dir.path("tree/ro/f"), text_bytes("f"));
  write_file(dir.path("tree/ro/inner/g"), text_bytes("g"));
  ASSERT_EQ(::chmod(dir.path("tree/ro/inner").c_str(), 0500), 0);
  ASSERT_EQ(::chmod(dir.path("tree/ro").c_str(), 0555), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const auto mode_of = [&](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(dir.path(path).c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  ToolRun r = run_tool(dir, {"encrypt", "-r", "-O", "vault", "tree"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path("vault/ro/inner/g.qrn")));
  EXPECT_EQ(mode_of("vault/ro"), 0555u & ~mask);
  EXPECT_EQ(mode_of("vault/ro/inner"), 0500u & ~mask);
  r = run_tool(dir, {"decrypt", "-r", "-O", "back", "vault"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.path("back/ro/f")), text_bytes("f"));
  EXPECT_EQ(read_file(dir.path("back/ro/inner/g")), text_bytes("g"));
  EXPECT_EQ(mode_of("back/ro"), 0555u & ~mask);
  EXPECT_EQ(mode_of("back/ro/inner"), 0500u & ~mask);
  // Writable again, for the folders to be removed.
  for (const char* folder :
       {"tree/ro", "tree/ro/inner", "vault/ro", "vault/ro/inner", "back/ro", "back/ro/inner"})
    ::chmod(dir.path(folder).c_str(), 0700);
}

// What a walk refuses, and the failures it reports and goes past.
TEST(CliArchive, WalkRefusalsAndFailures) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("tree/sub"));
  std::filesystem::create_directories(dir.path("other/sub"));
  write_file(dir.path("tree/sub/f"), text_bytes("f"));
  write_file(dir.path("other/sub/f"), text_bytes("g"));
  write_file(dir.path("tree/" + std::string(253, 'n')), text_bytes("long"));

  ToolRun r = run_tool(dir, {"encrypt", "tree"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"tree\" is a folder; use -r"), std::string::npos) << r.err;
  r = run_tool(dir, {"encrypt", "-r", "-O", "tree/vault", "tree"});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("\"tree\" holds the output folder \"tree/vault\""), std::string::npos) << r.err;
  // Two walked files of one output: the first in the walk's order is done,
  // the later refused naming it; the exit status is the first failing
  // file's (the long name's, below).
  r = run_tool(dir, {"encrypt", "-r", "-O", "vault", "tree", "other"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("\"other/sub/f\": not done: its output \"vault/sub/f.qrn\" is also that of "
                       "\"tree/sub/f\", which comes first"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("quarnel: 1 encrypted, 0 skipped, 2 failed\n"), std::string::npos) << r.err;
  ASSERT_EQ(run_tool(dir, {"decrypt", "-o", "f.back", "vault/sub/f.qrn"}).status, 0);
  EXPECT_EQ(slurp(dir.path("f.back")), "f");
  EXPECT_EQ(run_tool(dir, {"encrypt", "-r", "-o", "x", "tree"}).status, 64);

  // A name too long for its folder once ".qrn" is added fails on its own.
  r = run_tool(dir, {"encrypt", "-r", "tree"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path("tree/sub/f.qrn")));
  EXPECT_NE(r.err.find("quarnel: 1 encrypted, 0 skipped, 1 failed\n"), std::string::npos) << r.err;
}

// A folder the walk cannot read fails with the system's reason, and the
// walk goes on past it.
TEST(CliArchive, UnreadableFolderFailsAndTheWalkGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "needs an ordinary user: the superuser reads any folder";
  TempDir dir;
  std::filesystem::create_directories(dir.path("tree/sub"));
  write_file(dir.path("tree/sub/f"), text_bytes("f"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-r", "tree"}).status, 0);
  std::filesystem::create_directories(dir.path("tree/closed"));
  ::chmod(dir.path("tree/closed").c_str(), 0);
  const ToolRun r = run_tool(dir, {"verify", "-r", "tree"});
  ::chmod(dir.path("tree/closed").c_str(), 0700);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("\"tree/closed/\": cannot read the folder: Permission denied"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("verified \"tree/sub/f.qrn\""), std::string::npos) << "the walk went on: " << r.err;
}

// A walk's summary counts each file once, under its own outcome: a wrong
// key is neither verified nor damaged, and counts apart from the other
// failures; the exit status is the first failing file's.
TEST(CliArchive, WalkSummaryCountsEachOutcomeOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("tree"));
  for (const char* name : {"a", "b", "c"}) write_file(dir.path("tree/") + name, pattern251(5000));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-r", "tree"}).status, 0);
  ASSERT_EQ(run_tool(dir, {"encrypt", "-f", "-o", "tree/c.qrn", "tree/c"}, "another key").status, 0);
  Bytes damaged = read_file(dir.path("tree/b.qrn"));
  damaged[damaged.size() / 2] ^= 4;
  write_file(dir.path("tree/b.qrn"), damaged);
  for (const char* name : {"a", "b", "c"}) std::filesystem::remove(dir.path("tree/") + name);

  ToolRun r = run_tool(dir, {"verify", "-r", "-j", "1", "tree"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_NE(r.err.find("quarnel: 1 verified, 1 damaged, 1 wrong key, 0 skipped, 0 failed\n"),
            std::string::npos)
      << r.err;
  r = run_tool(dir, {"decrypt", "-r", "-j", "1", "-O", "back", "tree"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_NE(
      r.err.find(
          "quarnel: 1 restored, 1 damaged (1 kept, as named above), 1 wrong key, 0 skipped, 0 failed\n"),
      std::string::npos)
      << r.err;
}

// A walk refuses an output that is already there beside its input, in any
// form but a folder, before anything is written; --force replaces it.
TEST(CliArchive, WalkRefusesOutputsAlreadyThere) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("tree"));
  for (const char* name : {"file", "link", "dangling", "fifo", "case"})
    write_file(dir.path("tree/") + name, text_bytes(name));
  write_file(dir.path("kept"), text_bytes("kept"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-o", "tree/file.qrn", "kept"}).status, 0);  // skipped by the walk
  std::filesystem::create_symlink("kept", dir.path("tree/link.qrn"));
  std::filesystem::create_symlink("nowhere", dir.path("tree/dangling.qrn"));
  ASSERT_EQ(::mkfifo(dir.path("tree/fifo.qrn").c_str(), 0600), 0);
  write_file(dir.path("tree/CASE.QRN"), text_bytes("another name"));
  const Bytes container = read_file(dir.path("tree/file.qrn"));

  ToolRun r = run_tool(dir, {"encrypt", "-r", "-j", "1", "tree"});
  EXPECT_EQ(r.status, 73) << r.err;
  for (const char* name : {"file", "link", "dangling", "fifo"})
    EXPECT_NE(r.err.find("\"tree/" + std::string(name) + ".qrn\" exists; use --force"), std::string::npos)
        << r.err;
  EXPECT_EQ(read_file(dir.path("tree/file.qrn")), container);
  EXPECT_TRUE(std::filesystem::exists(dir.path("tree/case.qrn")));
  EXPECT_NE(r.err.find("quarnel: 2 encrypted, 4 skipped, 4 failed\n"), std::string::npos) << r.err;

  r = run_tool(dir, {"encrypt", "-r", "--force", "tree"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.path("kept")), text_bytes("kept")) << "the link is replaced, not followed";
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.path("tree/link.qrn"))));
}

// A container takes its input's modification time, and a restored file its
// container's; --no-times keeps the time of writing.
TEST(CliArchive, ModificationTimesAreKept) {
  TempDir dir;
  write_file(dir.path("old.txt"), text_bytes("old"));
  const auto then = some_past_time();
  std::filesystem::last_write_time(dir.path("old.txt"), then);
  const std::string day_before = local_date_now();
  ASSERT_EQ(run_tool(dir, {"encrypt", "old.txt"}).status, 0);
  const std::string day_after = local_date_now();
  EXPECT_EQ(std::filesystem::last_write_time(dir.path("old.txt.qrn")), then);
  ASSERT_EQ(run_tool(dir, {"decrypt", "-o", "back.txt", "old.txt.qrn"}).status, 0);
  EXPECT_EQ(std::filesystem::last_write_time(dir.path("back.txt")), then);
  ASSERT_EQ(run_tool(dir, {"decrypt", "--no-times", "-o", "now.txt", "old.txt.qrn"}).status, 0);
  EXPECT_GT(std::filesystem::last_write_time(dir.path("now.txt")), then + std::chrono::hours(24 * 300));
  ASSERT_EQ(run_tool(dir, {"encrypt", "--no-times", "-o", "now.qrn", "old.txt"}).status, 0);
  EXPECT_GT(std::filesystem::last_write_time(dir.path("now.qrn")), then + std::chrono::hours(24 * 300));
  // The stored encryption date is still the date of encrypting: the day
  // read from the clock just before or just after the run.
  const ToolRun info = run_tool(dir, {"info", "old.txt.qrn"}, nullptr);
  const std::string label = "encrypted:   ";
  const std::size_t at = info.out.find(label);
  ASSERT_NE(at, std::string::npos) << info.out;
  const std::string stored_day = info.out.substr(at + label.size(), day_before.size());
  EXPECT_LE(day_before, stored_day) << info.out;
  EXPECT_LE(stored_day, day_after) << info.out;
}

// The stored date is the wall time of the zone the container was made in,
// and reads the same in any other: the container records no zone.
TEST(CliArchive, EncryptionDateIsTheWallTimeWhereItWasMade) {
  TempDir dir;
  write_file(dir.path("plain"), text_bytes("plain"));
  const std::pair<const char*, const char*> made_and_read[] = {
      {"Pacific/Kiritimati", "Pacific/Pago_Pago"},
      {"Pacific/Pago_Pago", "Pacific/Kiritimati"},
      {"UTC", "Europe/Berlin"},
  };
  for (const auto& [made, read] : made_and_read) {
    SCOPED_TRACE(std::string(made) + " then " + read);
    const std::string before = wall_time_in(made);
    ASSERT_EQ(run_shell(dir, std::string("TZ=") + made + " \"$Q\" encrypt -f -o c.qrn plain"), 0)
        << slurp(dir.path(".stderr"));
    const std::string after = wall_time_in(made);
    ASSERT_EQ(run_shell(dir, std::string("TZ=") + read + " \"$Q\" info c.qrn >info"), 0);
    const std::string info = slurp(dir.path("info"));
    const std::string label = "encrypted:   ";
    const std::size_t at = info.find(label);
    ASSERT_NE(at, std::string::npos) << info;
    const std::string shown = info.substr(at + label.size(), before.size());
    EXPECT_LE(before, shown) << info;
    EXPECT_LE(shown, after) << info;
  }
}

// Many small files whose outputs wait for one pass each: a walk of more
// files than the process may keep open stays within what it may, and every
// file comes back as it was.
TEST(CliArchive, WaitingOutputsStayWithinTheOpenFilesAllowed) {
  TempDir dir;
  std::map<std::string, Bytes> files;
  for (int i = 0; i < 300; ++i) {
    const std::string name = std::string(i % 2 == 0 ? "one/" : "two/") + "f" + std::to_string(i);
    files["tree/" + name] = pattern251(static_cast<std::size_t>(i) * 7);
  }
  std::filesystem::create_directories(dir.path("tree/one"));
  std::filesystem::create_directories(dir.path("tree/two"));
  for (const auto& [name, bytes] : files) write_file(dir.path(name), bytes);
  ASSERT_EQ(
      run_shell(dir, "ulimit -n 64 && \"$Q\" encrypt -r -j 4 tree && \"$Q\" decrypt -r -j 4 -O back tree"), 0)
      << slurp(dir.path(".stderr"));
  for (const auto& [name, bytes] : files) {
    EXPECT_TRUE(std::filesystem::exists(dir.path(name + ".qrn"))) << name;
    EXPECT_EQ(read_file(dir.path("back/" + name.substr(5))), bytes) << name;
  }
}

// With an open-file limit far below what the files asked to run at once
// need, fewer run at once, as one line says, and every file is done.
TEST(CliArchive, FewerFilesRunAtOnceUnderALowOpenFileLimit) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("tree/one"));
  std::filesystem::create_directories(dir.path("tree/two"));
  for (int i = 0; i < 600; ++i)
    write_file(dir.path(std::string(i % 2 == 0 ? "tree/one/f" : "tree/two/f") + std::to_string(i)),
               pattern251(static_cast<std::size_t>(i)));
  ASSERT_EQ(run_shell(dir, "ulimit -n 64 && \"$Q\" encrypt -r -j 64 tree"), 0) << slurp(dir.path(".stderr"));
  const std::string err = slurp(dir.path(".stderr"));
  EXPECT_TRUE(std::regex_search(err, std::regex("(^|\n)quarnel: [1-9][0-9]? files? at once, not 64: the "
                                                "open-file limit is 64\n")))
      << err;
  EXPECT_NE(err.find("quarnel: 600 encrypted, 0 skipped, 0 failed\n"), std::string::npos) << err;
  for (int i = 0; i < 600; ++i)
    EXPECT_TRUE(std::filesystem::exists(
        dir.path(std::string(i % 2 == 0 ? "tree/one/f" : "tree/two/f") + std::to_string(i) + ".qrn")))
        << i;
}

// rekey: the container is enciphered again under the new key and keeps its
// stored name, date, mode bits and modification time; whatever stands
// against it (a wrong old key, damage, the same key, other hard links,
// bytes after its end, a read-only file) leaves it as it was, with nothing
// beside it.
TEST(CliArchive, RekeyReplacesTheContainerOnlyWhenBothEndsAreSound) {
  TempDir dir;
  const Bytes plain = pattern251(300'000);
  write_file(dir.path("data"), plain);
  ASSERT_EQ(run_tool(dir, {"encrypt", "--buffer-size", "4096", "data"}, "old key").status, 0);
  ::chmod(dir.path("data.qrn").c_str(), 0640);
  const struct timespec kept[2] = {{1'500'000'000, 123'456'789}, {1'500'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path("data.qrn").c_str(), kept, 0), 0);
  write_file(dir.path("new key"), text_bytes("new key\n"));
  write_file(dir.path("old key"), text_bytes("old key\n"));
  const Bytes old = read_file(dir.path("data.qrn"));
  quarnel::ContainerInfo before;
  ASSERT_EQ(quarnel::read_container_info(dir.path("data.qrn"), before), quarnel::Ok);

  ToolRun r = run_tool(dir, {"rekey", "--new-key-file", "new key", "data.qrn"}, "old key");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "quarnel: rekeyed \"data.qrn\"\n");
  const Bytes rekeyed = read_file(dir.path("data.qrn"));
  EXPECT_EQ(rekeyed.size(), old.size());
  EXPECT_EQ(run_tool(dir, {"verify", "data.qrn"}, "old key").status, 5);
  ASSERT_EQ(run_tool(dir, {"decrypt", "-o", "back", "data.qrn"}, "new key").status, 0);
  EXPECT_EQ(read_file(dir.path("back")), plain);
  quarnel::ContainerInfo after;
  ASSERT_EQ(quarnel::read_container_info(dir.path("data.qrn"), after), quarnel::Ok);
  EXPECT_EQ(after.stored_name, before.stored_name);
  EXPECT_EQ(after.encryption_date, before.encryption_date);
  EXPECT_EQ(after.chained, before.chained);
  EXPECT_EQ(after.buffer_size, 4096);
  struct stat st {};
  ASSERT_EQ(::stat(dir.path("data.qrn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'500'000'000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123'456'789);
  std::filesystem::remove(dir.path("back"));

  Bytes damaged = rekeyed;
  damaged[damaged.size() - 1] ^= 1;
  write_file(dir.path("damaged.qrn"), damaged);
  write_file(dir.path("trailing.qrn"), rekeyed);
  {
    std::ofstream more(dir.path("trailing.qrn"), std::ios::app | std::ios::binary);
    more << "more";
  }
  write_file(dir.path("linked.qrn"), rekeyed);
  std::filesystem::create_hard_link(dir.path("linked.qrn"), dir.path("other name.qrn"));
  write_file(dir.path("read-only.qrn"), rekeyed);
  ::chmod(dir.path("read-only.qrn").c_str(), 0440);
  write_file(dir.path("empty key"), text_bytes("\n"));
  // A typed key beyond ASCII has a second form, so the same key is told
  // per container, against the form that opened it.
  write_file(dir.path("typed key"), text_bytes("Schl\xC3\xBCssel\n"));
  write_file(dir.path("typed.qrn"), rekeyed);
  ASSERT_EQ(run_tool(dir, {"rekey", "--new-key-file", "typed key", "typed.qrn"}, "new key").status, 0);
  const Bytes typed = read_file(dir.path("typed.qrn"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* key;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"wrong old key", {"rekey", "--new-key-file", "old key", "data.qrn"}, "third key", 5, "wrong key"},
      {"damaged", {"rekey", "--new-key-file", "old key", "damaged.qrn"}, "new key", 7, "checksum mismatch"},
      {"same key",
       {"rekey", "--new-key-file", "new key", "data.qrn"},
       "new key",
       64,
       "keys the cipher as the old"},
      {"other hard links",
       {"rekey", "--new-key-file", "old key", "linked.qrn"},
       "new key",
       1,
       "other hard links"},
      {"bytes after its end",
       {"rekey", "--new-key-file", "old key", "trailing.qrn"},
       "new key",
       1,
       "4 bytes after its end"},
      {"read-only", {"rekey", "--new-key-file", "old key", "read-only.qrn"}, "new key", 1, "read-only"},
      {"other hard links, -O its own folder",
       {"rekey", "--force", "-O", ".", "--new-key-file", "old key", "linked.qrn"},
       "new key",
       1,
       "other hard links"},
      {"empty new key", {"rekey", "--new-key-file", "empty key", "data.qrn"}, "new key", 64, "empty"},
      {"the same typed key",
       {"rekey", "--new-key-file", "typed key", "typed.qrn"},
       "Schl\xC3\xBCssel",
       64,
       "\"typed.qrn\": not rekeyed: the new key keys the cipher as the form of the old key that opens it"},
      {"standard input",
       {"rekey", "--new-key-file", "old key", "-"},
       "new key",
       64,
       "standard input is none"},
  };
  const auto listing = dir.listing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r = run_tool(dir, c.args, c.key);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(dir.listing(), listing) << "nothing left beside";
  }
  EXPECT_EQ(read_file(dir.path("data.qrn")), rekeyed);
  EXPECT_EQ(read_file(dir.path("damaged.qrn")), damaged);
  EXPECT_EQ(read_file(dir.path("linked.qrn")), rekeyed);
  EXPECT_EQ(read_file(dir.path("read-only.qrn")), rekeyed);
  EXPECT_EQ(read_file(dir.path("typed.qrn")), typed);
  // --force takes a read-only container, which stays read-only.
  r = run_tool(dir, {"rekey", "--force", "--new-key-file", "old key", "read-only.qrn"}, "new key");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(run_tool(dir, {"verify", "read-only.qrn"}, "old key").status, 0);
  ASSERT_EQ(::stat(dir.path("read-only.qrn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0440u);
}
