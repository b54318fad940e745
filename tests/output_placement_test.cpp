// How a file operation's output takes its name, its mode and its attributes.
#include <gtest/gtest.h>
#include <quarnel/result.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "file_fixtures.h"

using namespace quarnel;

TEST(FileOperations, ReadOnlyComesBackReadOnly) {
  TempDir dir;
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only" : "normal");
    const std::string plain = dir.path(read_only ? "ro" : "rw");
    write_file(plain, pattern251(100));
    set_read_only(plain, read_only);
    TQuarnel q;
    ASSERT_EQ(q.EncryptFile(plain, dir.path("c.qrn")), Ok);
    const Bytes c = read_file(dir.path("c.qrn"));
#ifdef _WIN32
    // The bits as the system reports them (regular files also carry "archive").
    EXPECT_EQ(field32(c, after_name(c) + 4), platform::attributes(plain));
    EXPECT_EQ(field32(c, after_name(c) + 4) & platform::kAttrReadOnly,
              read_only ? platform::kAttrReadOnly : 0);
#else
    EXPECT_EQ(field32(c, after_name(c) + 4), read_only ? platform::kAttrReadOnly : platform::kAttrNormal);
#endif
    EXPECT_TRUE(writable(dir.path("c.qrn"))) << "the container itself is writable";
    const std::string restored = dir.path(read_only ? "ro.out" : "rw.out");
    ASSERT_EQ(q.DecryptFile(dir.path("c.qrn"), restored), Ok);
    EXPECT_EQ(write_protected(restored), read_only);
  }
}

// The restored file takes the stored bits the platform can give a file
// (hidden on Windows), whatever else a container claims.
TEST(FileOperations, RestoredFileTakesTheStoredAttributes) {
  TempDir dir;
  Bytes c = make_container(dir, pattern251(40));
  set_field32(c, after_name(c) + 4, 0x02 | platform::kAttrDirectory | 0x20);  // hidden, folder, archive
  write_file(dir.path("c.qrn"), c);
  TQuarnel q;
  q.Key("key");
  ASSERT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("out")), Ok);
  EXPECT_EQ(read_file(dir.path("out")), pattern251(40));
  const std::int32_t attrs = platform::attributes(dir.path("out"));
  EXPECT_EQ(attrs & platform::kAttrDirectory, 0);
#ifdef _WIN32
  EXPECT_EQ(attrs & 0x02, 0x02);
#else
  EXPECT_EQ(attrs, platform::kAttrNormal);
#endif
}

// Without ReplaceExisting the name is taken only if it is free at the moment
// it is taken: a file that takes the name while the operation runs is never
// replaced.
TEST(OutputPlacement, NameTakenDuringTheRunIsNeverReplaced) {
  TempDir dir;
  const Bytes plain = pattern251(5000);
  const Bytes c = make_container(dir, plain);
  write_file(dir.path("c.qrn"), c);
  const Bytes theirs = text_bytes("made during the run");
  for (bool encrypting : {true, false}) {
    for (bool replace : {false, true}) {
      SCOPED_TRACE(std::string(encrypting ? "encrypt" : "decrypt") + (replace ? ", replacing" : ""));
      const std::string target = dir.path("target");
      std::filesystem::remove(target);
      TQuarnel q;
      q.Key("key");
      q.BufferSize(1024);
      q.ReplaceExisting(replace);
      FirstPositionBar bar;
      bar.at_first = [&] { write_file(target, theirs); };
      q.ProgressBar(&bar);
      const std::int32_t r = encrypting ? q.EncryptFile(dir.path("plain.bin"), target)
                                        : q.DecryptFile(dir.path("c.qrn"), target);
      EXPECT_EQ(r, replace ? Ok : OutputExists);
      if (replace) {
        EXPECT_NE(read_file(target), theirs) << "the described behaviour: the output replaces it";
      } else {
        EXPECT_EQ(read_file(target), theirs);
        EXPECT_EQ(q.OutputFileName(), "");
      }
      EXPECT_EQ(dir.listing(), (std::vector<std::string>{"c.qrn", "plain.bin", "target"}));
      EXPECT_TRUE(QuarnelInspector::idle(q));
    }
  }
}

// Two runs for one free name at once: exactly one wins, the other loses
// nothing of its own and destroys nothing of the winner's.
TEST(OutputPlacement, OfTwoConcurrentRunsExactlyOneWins) {
  TempDir dir;
  write_file(dir.path("a"), pattern251(300'000));
  write_file(dir.path("b"), pattern251(200'000));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(dir.path("same.qrn"));
    std::int32_t results[2];
    std::vector<std::thread> runs;
    for (int i = 0; i < 2; ++i) {
      runs.emplace_back([&, i] {
        TQuarnel q;
        q.Key("key");
        q.ReplaceExisting(false);
        results[i] = q.EncryptFile(dir.path(i == 0 ? "a" : "b"), dir.path("same.qrn"));
      });
    }
    for (auto& t : runs) t.join();
    ASSERT_EQ(std::count(results, results + 2, Ok), 1) << results[0] << " " << results[1];
    EXPECT_EQ(std::count(results, results + 2, OutputExists), 1);
    const int winner = results[0] == Ok ? 0 : 1;
    TQuarnel check;
    check.Key("key");
    ASSERT_EQ(check.DecryptFile(dir.path("same.qrn"), dir.path("back")), Ok);
    EXPECT_EQ(read_file(dir.path("back")), pattern251(winner == 0 ? 300'000 : 200'000));
    std::filesystem::remove(dir.path("back"));
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"a", "b", "same.qrn"}));
  }
}

#ifndef _WIN32
// The output is never more readable than its input: the input's bits with
// the owner's write bit, less the umask, less what a replaced file lacked.
TEST(OutputPlacement, ModeFollowsTheInputAndTheUmask) {
  TempDir dir;
  auto mode_of = [](const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xffff;
  };
  struct Case {
    mode_t input, mask, container;
  };
  const Case cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644}, {0600, 077, 0600},
      {0640, 077, 0600}, {0644, 077, 0600}, {0444, 022, 0644}, {0750, 027, 0750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.input << " under " << c.mask);
    const mode_t before = ::umask(c.mask);
    write_file(dir.path("in"), pattern251(100));
    ::chmod(dir.path("in").c_str(), c.input);
    TQuarnel q;
    ASSERT_EQ(q.EncryptFile(dir.path("in"), dir.path("c.qrn")), Ok);
    EXPECT_EQ(mode_of(dir.path("c.qrn")), c.container);
    // The restored file: the container's bits, the same way; a read-only
    // plain file comes back without write bits.
    ASSERT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("out")), Ok);
    const mode_t restored = c.container & ~c.mask & (c.input & 0200 ? 07777 : ~0222u);
    EXPECT_EQ(mode_of(dir.path("out")), restored);
    // Replacing a file: never more than that file allowed.
    write_file(dir.path("old"), {1});
    ::chmod(dir.path("old").c_str(), 0600);
    ASSERT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("old")), Ok);
    EXPECT_EQ(mode_of(dir.path("old")), restored & 0600);
    ::umask(before);
    for (const char* n : {"in", "c.qrn", "out", "old"}) {
      std::filesystem::permissions(dir.path(n), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add);
      std::filesystem::remove(dir.path(n));
    }
  }
}
#endif

// An output name that cannot be formed is refused before any data is read
// or written: no progress step, nothing created.
TEST(OutputPlacement, UnformableNamesAreRefusedFirst) {
  TempDir dir;
  const Bytes plain = pattern251(5000);
  const Bytes c = make_container(dir, plain);
  const std::string long_name(256, 'n');
  write_file(dir.path("long.qrn"), with_stored_name(c, long_name));
  const auto before = dir.listing();
  TQuarnel q;
  q.Key("key");
  RecordingBar bar;
  q.ProgressBar(&bar);
#ifdef _WIN32
  constexpr std::int32_t kNameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
#else
  constexpr std::int32_t kNameTooLong = ENAMETOOLONG;
#endif
  EXPECT_EQ(q.DecryptFile(dir.path("long.qrn"), ""), CannotCreateOutput) << "a 256-byte stored name";
  EXPECT_EQ(q.SystemError(), kNameTooLong);
  EXPECT_EQ(q.EncryptFile(dir.path("plain.bin"), dir.path(std::string(252, 'p') + ".qrn")),
            CannotCreateOutput);
  EXPECT_EQ(q.SystemError(), kNameTooLong);
  EXPECT_TRUE(bar.positions.empty());
  EXPECT_EQ(dir.listing(), before);
}
