// DeferPlacement and PlaceOutputs: outputs that wait, unnamed, for one pass
// that puts them on the device and then names them.
#include <gtest/gtest.h>
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "file_fixtures.h"
#include "platform/unfinished_files.h"

using namespace quarnel;

namespace {

// A keyed component whose outputs wait for PlaceOutputs.
struct Deferring {
  TQuarnel q;
  Deferring() {
    q.Key("key");
    q.DeferPlacement(true);
  }
};

std::vector<std::string> names_of(const std::vector<TQuarnel::PlacedOutput>& placed) {
  std::vector<std::string> names;
  for (const auto& p : placed) names.push_back(p.Name);
  return names;
}

}  // namespace

// Until the pass nothing has an output's name, and (where the system makes
// unnamed files) nothing new is in the folder at all; the pass names every
// output, in the order the operations ended, complete, and each restores.
TEST(PlacementBatch, OutputsTakeTheirNamesOnlyInThePass) {
  TempDir dir;
  const std::vector<Bytes> plain{pattern251(10), pattern251(4096), pattern251(70'000)};
  for (std::size_t i = 0; i < plain.size(); ++i) write_file(dir.path("p" + std::to_string(i)), plain[i]);
  Deferring d;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const std::string out = dir.path("c" + std::to_string(i));
    ASSERT_EQ(d.q.EncryptFile(dir.path("p" + std::to_string(i)), out), Ok);
    EXPECT_EQ(d.q.OutputFileName(), out);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  EXPECT_EQ(d.q.WaitingOutputs(), 3);
  for (const std::string& name : dir.listing()) EXPECT_EQ(name.rfind("c", 0), std::string::npos) << name;
  const auto placed = d.q.PlaceOutputs();
  EXPECT_EQ(names_of(placed), (std::vector<std::string>{dir.path("c0"), dir.path("c1"), dir.path("c2")}));
  for (const auto& p : placed) {
    EXPECT_EQ(p.Result, Ok) << p.Name;
    EXPECT_EQ(p.SystemError, 0) << p.Name;
  }
  EXPECT_EQ(d.q.WaitingOutputs(), 0);
  EXPECT_TRUE(d.q.PlaceOutputs().empty()) << "nothing waits any more";
  TQuarnel back;
  back.Key("key");
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const std::string restored = dir.path("r" + std::to_string(i));
    ASSERT_EQ(back.DecryptFile(dir.path("c" + std::to_string(i)), restored), Ok);
    EXPECT_EQ(read_file(restored), plain[i]);
  }
  EXPECT_TRUE(QuarnelInspector::idle(d.q));
}

// The pass names outputs on several threads, but the outputs that are to
// take one name take it in the order their operations ended: the last one
// has it, as when each is placed in turn, however the names interleave.
TEST(PlacementBatch, OutputsOfOneNameAreNamedInTheirOrder) {
  TempDir dir;
  constexpr int kOutputs = 60, kNames = 7;
  Deferring d;
  for (int i = 0; i < kOutputs; ++i) {
    const std::string in = dir.path("p" + std::to_string(i));
    write_file(in, text_bytes("output " + std::to_string(i)));
    ASSERT_EQ(d.q.EncryptFile(in, dir.path("n" + std::to_string(i % kNames))), Ok);
  }
  const auto placed = d.q.PlaceOutputs();
  ASSERT_EQ(placed.size(), static_cast<std::size_t>(kOutputs));
  for (const auto& p : placed) EXPECT_EQ(p.Result, Ok) << p.Name;
  TQuarnel back;
  back.Key("key");
  for (int k = 0; k < kNames; ++k) {
    const int last = (kOutputs - 1 - k) / kNames * kNames + k;
    ASSERT_EQ(back.DecryptFile(dir.path("n" + std::to_string(k)), dir.path("r")), Ok);
    EXPECT_EQ(read_file(dir.path("r")), text_bytes("output " + std::to_string(last))) << k;
  }
}

// A deferred decryption restores the stored read-only attribute in the
// pass; damaged data is never held back and is kept beside at once.
TEST(PlacementBatch, DecryptionsWaitButDamagedDataDoesNot) {
  TempDir dir;
  const Bytes plain = pattern251(5000);
  write_file(dir.path("ro"), plain);
  set_read_only(dir.path("ro"), true);
  TQuarnel keyed;
  keyed.Key("key");
  ASSERT_EQ(keyed.EncryptFile(dir.path("ro"), dir.path("c.qrn")), Ok);
  Bytes damaged = read_file(dir.path("c.qrn"));
  damaged.back() ^= 1;  // the cipher checksum
  write_file(dir.path("d.qrn"), damaged);
  write_file(dir.path("taken"), text_bytes("already here"));

  Deferring d;
  ASSERT_EQ(d.q.DecryptFile(dir.path("c.qrn"), dir.path("out")), Ok);
  EXPECT_FALSE(std::filesystem::exists(dir.path("out")));
  EXPECT_EQ(d.q.DecryptFile(dir.path("d.qrn"), dir.path("taken")), CipherChecksumMismatch);
  EXPECT_EQ(d.q.OutputFileName(), dir.path("taken") + ".damaged");
  EXPECT_EQ(read_file(dir.path("taken.damaged")), plain) << "kept as the operation ended";
  EXPECT_EQ(d.q.WaitingOutputs(), 1);
  const auto placed = d.q.PlaceOutputs();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].Result, Ok);
  EXPECT_EQ(read_file(dir.path("out")), plain);
  EXPECT_TRUE(write_protected(dir.path("out")));
  EXPECT_EQ(read_file(dir.path("taken")), text_bytes("already here"));
}

// Without ReplaceExisting the name must be free when the pass names the
// output: a file made there meanwhile is kept, that output alone fails and
// is gone, and the others of the pass are placed.
TEST(PlacementBatch, NameTakenBeforeThePassIsNeverReplaced) {
  TempDir dir;
  write_file(dir.path("a"), pattern251(100));
  write_file(dir.path("b"), pattern251(200));
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing" : "not replacing");
    std::filesystem::remove(dir.path("a.qrn"));
    std::filesystem::remove(dir.path("b.qrn"));
    Deferring d;
    d.q.ReplaceExisting(replace);
    ASSERT_EQ(d.q.EncryptFile(dir.path("a"), dir.path("a.qrn")), Ok);
    ASSERT_EQ(d.q.EncryptFile(dir.path("b"), dir.path("b.qrn")), Ok);
    const Bytes theirs = text_bytes("made before the pass");
    write_file(dir.path("a.qrn"), theirs);
    const auto placed = d.q.PlaceOutputs();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].Result, replace ? Ok : OutputExists);
    EXPECT_EQ(placed[1].Result, Ok);
    if (replace) {
      EXPECT_NE(read_file(dir.path("a.qrn")), theirs);
    } else {
      EXPECT_EQ(read_file(dir.path("a.qrn")), theirs);
    }
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"a", "a.qrn", "b", "b.qrn"}));
  }
}

// An output whose naming fails (its folder is gone by the pass) fails alone
// with the system's reason, and nothing of it is left.
TEST(PlacementBatch, NamingFailureFailsThatOutputAlone) {
  TempDir dir;
  write_file(dir.path("a"), pattern251(100));
  write_file(dir.path("b"), pattern251(200));
  std::filesystem::create_directory(dir.path("sub"));
  Deferring d;
  ASSERT_EQ(d.q.EncryptFile(dir.path("a"), dir.path("sub/a.qrn")), Ok);
  ASSERT_EQ(d.q.EncryptFile(dir.path("b"), dir.path("b.qrn")), Ok);
  std::error_code ec;
  if (!std::filesystem::remove(dir.path("sub"), ec))
    GTEST_SKIP() << "the waiting output has a temporary name in the folder, which cannot go";
  const auto placed = d.q.PlaceOutputs();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].Result, CannotCreateOutput);
  EXPECT_EQ(placed[0].SystemError, ENOENT);
  EXPECT_EQ(placed[1].Result, Ok);
  EXPECT_EQ(placed[1].SystemError, 0);
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"a", "b", "b.qrn"}));
}

// An output takes its name in the folder it was made in, held open from
// then on: its folder moved before the pass, and a link to another folder
// put in its place, it is named where the folder is now, and nothing
// reaches the link's target.
TEST(PlacementBatch, OutputWhoseFolderWasSwappedStaysInIt) {
#ifdef _WIN32
  GTEST_SKIP() << "a folder that holds an open file is not moved on Windows (Wine moves it)";
#else
  TempDir dir;
  write_file(dir.path("a"), pattern251(100));
  std::filesystem::create_directory(dir.path("sub"));
  std::filesystem::create_directory(dir.path("outside"));
  Deferring d;
  ASSERT_EQ(d.q.EncryptFile(dir.path("a"), dir.path("sub/a.qrn")), Ok);
  std::filesystem::rename(dir.path("sub"), dir.path("moved"));
  std::filesystem::create_directory_symlink("outside", dir.path("sub"));
  const auto placed = d.q.PlaceOutputs();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].Result, Ok);
  EXPECT_TRUE(TempDir::listing_of(dir.path("outside")).empty())
      << TempDir::listing_of(dir.path("outside"))[0];
  EXPECT_EQ(TempDir::listing_of(dir.path("moved")), (std::vector<std::string>{"a.qrn"}));
  TQuarnel back;
  back.Key("key");
  ASSERT_EQ(back.DecryptFile(dir.path("moved/a.qrn"), dir.path("back")), Ok);
  EXPECT_EQ(read_file(dir.path("back")), pattern251(100));
#endif
}

// Outputs still waiting when the component goes, or when it is told to
// defer no more, are removed only with it: nothing is ever left behind.
TEST(PlacementBatch, OutputsNeverPlacedLeaveNothing) {
  TempDir dir;
  write_file(dir.path("a"), pattern251(100));
  {
    Deferring d;
    ASSERT_EQ(d.q.EncryptFile(dir.path("a"), dir.path("a.qrn")), Ok);
    d.q.DeferPlacement(false);
    EXPECT_EQ(d.q.WaitingOutputs(), 1);
    ASSERT_EQ(d.q.EncryptFile(dir.path("a"), dir.path("now.qrn")), Ok);
    EXPECT_TRUE(std::filesystem::exists(dir.path("now.qrn"))) << "placed as its operation ended";
  }
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"a", "now.qrn"}));
}

// The pass is an operation: from inside a running one it places nothing,
// and the outputs keep waiting for a pass of their own.
TEST(PlacementBatch, NoPassFromInsideAnOperation) {
  TempDir dir;
  write_file(dir.path("a"), pattern251(100));
  write_file(dir.path("big"), pattern251(100'000));
  Deferring d;
  ASSERT_EQ(d.q.EncryptFile(dir.path("a"), dir.path("a.qrn")), Ok);
  FirstPositionBar bar;
  std::size_t placed_inside = 99;
  bar.at_first = [&] { placed_inside = d.q.PlaceOutputs().size(); };
  d.q.ProgressBar(&bar);
  d.q.BufferSize(1024);
  ASSERT_EQ(d.q.EncryptFile(dir.path("big"), dir.path("big.qrn")), Ok);
  d.q.ProgressBar(nullptr);
  EXPECT_EQ(placed_inside, 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path("a.qrn")));
  EXPECT_EQ(d.q.WaitingOutputs(), 2);
  EXPECT_EQ(d.q.PlaceOutputs().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(dir.path("a.qrn")));
  EXPECT_TRUE(std::filesystem::exists(dir.path("big.qrn")));
}

// A relative output name means the folder that was current when its
// operation ran: a caller that moves on to another folder before the pass
// finds each output where its operation would have left it.
TEST(PlacementBatch, RelativeNamesKeepTheFolderOfTheirOperation) {
  TempDir dir;
  const std::filesystem::path was = std::filesystem::current_path();
  const std::vector<std::string> folders{"one", "two"};
  TQuarnel keyed;
  keyed.Key("key");
  for (const std::string& f : folders) {
    std::filesystem::create_directory(dir.path(f));
    write_file(dir.path(f + "/plain"), text_bytes("the plain bytes of " + f));
    ASSERT_EQ(keyed.EncryptFile(dir.path(f + "/plain"), dir.path(f + "/stored.qrn"), "restored"), Ok);
  }
  Deferring d;
  for (const std::string& f : folders) {
    std::filesystem::current_path(dir.path(f));
    ASSERT_EQ(d.q.EncryptFile("plain", "plain.qrn"), Ok);
    ASSERT_EQ(d.q.DecryptFile("stored.qrn", ""), Ok);
  }
  std::filesystem::current_path(dir.path());
  const auto placed = d.q.PlaceOutputs();
  std::filesystem::current_path(was);
  ASSERT_EQ(placed.size(), 4u);
  for (const auto& p : placed) EXPECT_EQ(p.Result, Ok) << p.Name;
  EXPECT_EQ(dir.listing(), folders) << "nothing in the folder current at the pass";
  TQuarnel back;
  back.Key("key");
  for (const std::string& f : folders) {
    SCOPED_TRACE(f);
    EXPECT_EQ(read_file(dir.path(f + "/restored")), text_bytes("the plain bytes of " + f));
    ASSERT_EQ(back.DecryptFile(dir.path(f + "/plain.qrn"), dir.path(f + "/back")), Ok);
    EXPECT_EQ(read_file(dir.path(f + "/back")), text_bytes("the plain bytes of " + f));
  }
}

// An interrupt after the caller has changed folders still removes the
// outputs that wait, from the folder their operations ran in. (Where the
// system makes no unnamed files a waiting output has a temporary name;
// PlacementWithoutUnnamedFiles runs these cases so.)
TEST(PlacementBatch, InterruptAfterAFolderChangeLeavesNoWaitingOutput) {
#ifdef _WIN32
  GTEST_SKIP() << "a deleted temporary keeps its name here until it is closed, as the ending process "
                  "closes it (UnfinishedFiles.AnOpenTemporaryIsRemoved)";
#endif
  TempDir dir;
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::create_directory(dir.path("ran"));
  std::filesystem::create_directory(dir.path("later"));
  write_file(dir.path("ran/plain"), text_bytes("the plain bytes"));
  Deferring d;
  std::filesystem::current_path(dir.path("ran"));
  ASSERT_EQ(d.q.EncryptFile("plain", "plain.qrn"), Ok);
  std::filesystem::current_path(dir.path("later"));
  quarnel::platform::remove_unfinished_files();
  quarnel::platform::accept_unfinished_files_again();
  std::filesystem::current_path(was);
  EXPECT_EQ(TempDir::listing_of(dir.path("ran")), std::vector<std::string>{"plain"});
}

// Damaged data is kept at once, and never under the name that an output
// waiting for the pass is to take: as if each had been placed in turn, the
// sound output takes the name and the damaged data is kept beside it.
TEST(PlacementBatch, DamagedDataLeavesTheNameToTheOutputThatWaits) {
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replacing" : "not replacing");
    TempDir dir;
    write_file(dir.path("sound"), text_bytes("the sound plain bytes"));
    write_file(dir.path("hurt"), text_bytes("the damaged plain bytes"));
    TQuarnel keyed;
    keyed.Key("key");
    ASSERT_EQ(keyed.EncryptFile(dir.path("sound"), dir.path("sound.qrn")), Ok);
    ASSERT_EQ(keyed.EncryptFile(dir.path("hurt"), dir.path("hurt.qrn")), Ok);
    Bytes damaged = read_file(dir.path("hurt.qrn"));
    damaged.back() ^= 1;  // the cipher checksum
    write_file(dir.path("hurt.qrn"), damaged);

    Deferring d;
    d.q.ReplaceExisting(replace);
    ASSERT_EQ(d.q.DecryptFile(dir.path("sound.qrn"), dir.path("out")), Ok);
    EXPECT_EQ(d.q.DecryptFile(dir.path("hurt.qrn"), dir.path("out")), CipherChecksumMismatch);
    EXPECT_EQ(d.q.OutputFileName(), dir.path("out") + ".damaged");
    const auto placed = d.q.PlaceOutputs();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Result, Ok);
    EXPECT_EQ(read_file(dir.path("out")), text_bytes("the sound plain bytes"));
    EXPECT_EQ(read_file(dir.path("out.damaged")), text_bytes("the damaged plain bytes"));
  }
}

// A read-only file is never replaced, whether it had the name when the
// operation ran or took it before the pass: a file made read-only
// meanwhile, or the read-only output of an earlier operation of the same
// pass. That output alone is refused, and the file is kept.
TEST(PlacementBatch, ReadOnlyFileWithTheNameByThePassIsKept) {
  TempDir dir;
  write_file(dir.path("first"), text_bytes("restored read-only"));
  set_read_only(dir.path("first"), true);
  write_file(dir.path("second"), text_bytes("the second"));
  TQuarnel keyed;
  keyed.Key("key");
  ASSERT_EQ(keyed.EncryptFile(dir.path("first"), dir.path("1.qrn")), Ok);
  ASSERT_EQ(keyed.EncryptFile(dir.path("second"), dir.path("2.qrn")), Ok);

  Deferring d;
  ASSERT_EQ(d.q.DecryptFile(dir.path("1.qrn"), dir.path("out")), Ok);
  ASSERT_EQ(d.q.DecryptFile(dir.path("2.qrn"), dir.path("out")), Ok);
  write_file(dir.path("theirs"), text_bytes("made read-only before the pass"));
  ASSERT_EQ(d.q.EncryptFile(dir.path("second"), dir.path("theirs")), Ok);
  set_read_only(dir.path("theirs"), true);
  const auto placed = d.q.PlaceOutputs();
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].Result, Ok);
  EXPECT_EQ(placed[1].Result, CannotCreateOutput);
  EXPECT_EQ(placed[2].Result, CannotCreateOutput);
  EXPECT_EQ(read_file(dir.path("out")), text_bytes("restored read-only"));
  EXPECT_EQ(read_file(dir.path("theirs")), text_bytes("made read-only before the pass"));
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"1.qrn", "2.qrn", "first", "out", "second", "theirs"}));
  set_read_only(dir.path("out"), false);
  set_read_only(dir.path("theirs"), false);
}

#ifndef _WIN32
// An output that replaces an earlier output of the same pass gets none of
// the permission bits that one lacks, as one placement after the other
// gives it: a private file's name never comes to hold a readable one.
TEST(PlacementBatch, ReplacingAnOutputOfThePassWidensNoBits) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  write_file(dir.path("private"), text_bytes("private"));
  ::chmod(dir.path("private").c_str(), 0600);
  write_file(dir.path("open"), text_bytes("open"));
  ::chmod(dir.path("open").c_str(), 0644);
  Deferring d;
  ASSERT_EQ(d.q.EncryptFile(dir.path("private"), dir.path("out.qrn")), Ok);
  ASSERT_EQ(d.q.EncryptFile(dir.path("open"), dir.path("out.qrn")), Ok);
  ASSERT_EQ(d.q.EncryptFile(dir.path("open"), dir.path("alone.qrn")), Ok);
  const auto placed = d.q.PlaceOutputs();
  ::umask(mask);
  ASSERT_EQ(placed.size(), 3u);
  for (const auto& p : placed) EXPECT_EQ(p.Result, Ok) << p.Name;
  struct stat st {};
  ASSERT_EQ(::stat(dir.path("out.qrn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.path("alone.qrn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  TQuarnel back;
  back.Key("key");
  ASSERT_EQ(back.DecryptFile(dir.path("out.qrn"), dir.path("back")), Ok);
  EXPECT_EQ(read_file(dir.path("back")), text_bytes("open"));
}
#endif
