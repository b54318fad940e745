// A file operation that fails: the result it gives, the system's reason it
// keeps, and the files it leaves as they were.
#include <gtest/gtest.h>
#include <quarnel/result.h>

#include <cerrno>
#include <functional>
#include <span>

#include "file_fixtures.h"

using namespace quarnel;

TEST(FileOperations, EmptyOrUnusableNames) {
  TempDir dir;
  write_file(dir.path("plain"), pattern251(10));
  TQuarnel q;
  EXPECT_EQ(q.EncryptFile("", dir.path("x")), CannotOpenInput);
  EXPECT_EQ(q.EncryptFile(dir.path("plain"), ""), CannotCreateOutput);
  EXPECT_EQ(q.EncryptFile(dir.path("plain"), dir.path("")), CannotCreateOutput) << "a folder as output";
  EXPECT_EQ(q.DecryptFile("", dir.path("x")), CannotOpenInput);
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"plain"});
}

// A write that fails or falls short gives CannotCreateOutput, never Ok.
TEST(FileOperationFaults, WriteFailureGivesTwo) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that refuses every write";
#endif
  TempDir dir;
  write_file(dir.path("plain"), pattern251(5000));
  write_file(dir.path("c.qrn"), make_container(dir, pattern251(5000)));
  TQuarnel q;
  q.Key("key");
  EXPECT_EQ(q.EncryptFile(dir.path("plain"), "/dev/full"), CannotCreateOutput);
  EXPECT_EQ(q.DecryptFile(dir.path("c.qrn"), "/dev/full"), CannotCreateOutput);
  EXPECT_TRUE(QuarnelInspector::idle(q));
  EXPECT_EQ(platform::attributes("/dev/full") & platform::kAttrDevice, platform::kAttrDevice);
  // A device that takes everything is written directly.
  EXPECT_EQ(q.EncryptFile(dir.path("plain"), "/dev/null"), Ok);
}

// The system's reason stays with the failed operation, from the failing
// call; the result alone cannot tell a missing input from an unreadable one.
TEST(FileOperationFaults, FailuresKeepTheSystemReason) {
  TempDir dir;
  const std::string plain = dir.path("plain");
  write_file(plain, pattern251(3 << 20));
  write_file(dir.path("c.qrn"), make_container(dir, pattern251(5000)));
#ifdef _WIN32
  const std::int32_t kMissing = 2;      // ERROR_FILE_NOT_FOUND
  const std::int32_t kPathMissing = 3;  // ERROR_PATH_NOT_FOUND
#else
  const std::int32_t kMissing = ENOENT;
  const std::int32_t kPathMissing = ENOENT;
#endif
  struct Case {
    const char* name;
    std::function<std::int32_t(TQuarnel&)> run;
    std::int32_t result, system_error;
  };
  std::vector<Case> cases = {
      {"missing input", [&](TQuarnel& q) { return q.EncryptFile(dir.path("absent"), dir.path("x.qrn")); },
       CannotOpenInput, kMissing},
      {"missing container", [&](TQuarnel& q) { return q.DecryptFile(dir.path("absent.qrn"), dir.path("x")); },
       CannotOpenInput, kMissing},
      {"missing output folder",
       [&](TQuarnel& q) { return q.EncryptFile(plain, dir.path("no/such/folder/x.qrn")); },
       CannotCreateOutput, kPathMissing},
      {"wrong key",
       [&](TQuarnel& q) {
         q.Key("another key");
         return q.DecryptFile(dir.path("c.qrn"), dir.path("x"));
       },
       WrongKey, 0},
      {"success after a failure",
       [&](TQuarnel& q) { return q.DecryptFile(dir.path("c.qrn"), dir.path("x")); }, Ok, 0},
#ifndef _WIN32
      {"a folder as input", [&](TQuarnel& q) { return q.EncryptFile(dir.path(), dir.path("x.qrn")); },
       CannotOpenInput, EISDIR},
      // Chained and plain, on one thread and with the writes beside the cipher on another.
      {"full device", [&](TQuarnel& q) { return q.EncryptFile(plain, "/dev/full"); }, CannotCreateOutput,
       ENOSPC},
      {"full device, writes beside the cipher",
       [&](TQuarnel& q) {
         q.ThreadCount(4);
         q.CBCMode(false);
         return q.EncryptFile(plain, "/dev/full");
       },
       CannotCreateOutput, ENOSPC},
      {"full device, decrypting",
       [&](TQuarnel& q) {
         q.ThreadCount(4);
         return q.DecryptFile(dir.path("c.qrn"), "/dev/full");
       },
       CannotCreateOutput, ENOSPC},
#endif
  };
  TQuarnel q;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    q.Key("key");
    q.ThreadCount(1);
    q.CBCMode(true);
    // Leaves a reason to be replaced.
    ASSERT_EQ(q.DecryptFile(dir.path("absent.qrn"), dir.path("x")), CannotOpenInput);
    EXPECT_EQ(c.run(q), c.result);
    EXPECT_EQ(q.SystemError(), c.system_error);
    std::filesystem::remove(dir.path("x"));
  }
#ifndef _WIN32
  EXPECT_EQ(quarnel::system_error_message(ENOENT), "No such file or directory");
  EXPECT_EQ(quarnel::system_error_message(ENOSPC), "No space left on device");
#endif
  EXPECT_EQ(quarnel::system_error_message(0), "");
  EXPECT_NE(quarnel::system_error_message(kMissing), "");
}

// A read that fails, or an input that changes size while it is encrypted,
// gives CannotOpenInput: no container shorter than its input is reported as
// made.
TEST(FileOperationFaults, ReadFailureOrChangingInputGivesOne) {
  TempDir dir;
  write_file(dir.path("existing.qrn"), text_bytes("keep me"));
  TQuarnel q;
  EXPECT_EQ(q.EncryptFile(dir.path(), dir.path("existing.qrn")), CannotOpenInput)
      << "a folder cannot be read";

  struct Change {
    const char* name;
    std::function<void(const std::string&)> apply;
  };
  const Change changes[] = {
      {"grows", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more bytes"; }},
      {"shrinks", [](const std::string& p) { std::filesystem::resize_file(p, 1500); }},
  };
#ifdef _WIN32
  // The input is open without write sharing: nothing can change it meanwhile.
  const bool can_change = false;
#else
  const bool can_change = true;
#endif
  for (const Change& c : can_change ? std::span<const Change>(changes) : std::span<const Change>()) {
    SCOPED_TRACE(c.name);
    const std::string plain = dir.path("plain");
    write_file(plain, pattern251(5000));
    FirstPositionBar bar;
    bar.at_first = [&] { c.apply(plain); };
    TQuarnel r;
    r.BufferSize(1024);
    r.ProgressBar(&bar);
    EXPECT_EQ(r.EncryptFile(plain, dir.path("existing.qrn")), CannotOpenInput);
    EXPECT_EQ(r.SystemError(), 0) << "a change is no failure of the system";
    EXPECT_EQ(read_file(dir.path("existing.qrn")), text_bytes("keep me"));
  }
  const std::vector<std::string> left = can_change ? std::vector<std::string>{"existing.qrn", "plain"}
                                                   : std::vector<std::string>{"existing.qrn"};
  EXPECT_EQ(dir.listing(), left) << "no temporary file stays";
}

// A failure leaves no partial output and keeps the file that has the
// output name; damaged data never replaces a good original.
TEST(FileOperationFaults, NothingIsLostOnFailure) {
  TempDir dir;
  const Bytes plain = pattern251(4000);
  const Bytes good = make_container(dir, plain);
  const Bytes original = text_bytes("the good original");
  write_file(dir.path("out"), original);
  TQuarnel q;
  q.Key("key");

  // A failure after the output was begun leaves the old file alone.
  Bytes cut = good;
  cut.resize(cut.size() - 100);
  write_file(dir.path("cut.qrn"), cut);
  EXPECT_EQ(q.DecryptFile(dir.path("cut.qrn"), dir.path("out")), RecordCutShort);
  EXPECT_EQ(read_file(dir.path("out")), original);
  EXPECT_EQ(q.OutputFileName(), "");

  // Damaged data goes beside an existing file, under the first free name.
  Bytes damaged = good;
  damaged[damaged.size() - 1] ^= 1;
  write_file(dir.path("damaged.qrn"), damaged);
  EXPECT_EQ(q.DecryptFile(dir.path("damaged.qrn"), dir.path("out")), CipherChecksumMismatch);
  EXPECT_EQ(read_file(dir.path("out")), original);
  EXPECT_EQ(q.OutputFileName(), dir.path("out.damaged"));
  EXPECT_EQ(read_file(dir.path("out.damaged")), plain) << "only the trailer was damaged";
  EXPECT_EQ(q.DecryptFile(dir.path("damaged.qrn"), dir.path("out")), CipherChecksumMismatch);
  EXPECT_EQ(q.OutputFileName(), dir.path("out.damaged.2"));

  // Without a file of that name, damaged data takes the name.
  EXPECT_EQ(q.DecryptFile(dir.path("damaged.qrn"), dir.path("fresh")), CipherChecksumMismatch);
  EXPECT_EQ(q.OutputFileName(), dir.path("fresh"));
  EXPECT_EQ(read_file(dir.path("fresh")), plain);

  // A read-only file is not replaced, as the platform would not replace it.
  write_file(dir.path("locked"), original);
  set_read_only(dir.path("locked"), true);
  write_file(dir.path("good.qrn"), good);
  EXPECT_EQ(q.DecryptFile(dir.path("good.qrn"), dir.path("locked")), CannotCreateOutput);
  EXPECT_EQ(read_file(dir.path("locked")), original);

  // Success replaces an existing file.
  EXPECT_EQ(q.DecryptFile(dir.path("good.qrn"), dir.path("out")), Ok);
  EXPECT_EQ(read_file(dir.path("out")), plain);
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"cut.qrn", "damaged.qrn", "fresh", "good.qrn", "locked",
                                                     "out", "out.damaged", "out.damaged.2", "plain.bin"}));
}

// The input itself is refused as the output, under any name it has.
TEST(FileOperationFaults, SameFileAsInputAndOutput) {
  TempDir dir;
  const Bytes plain = pattern251(3000);
  const Bytes good = make_container(dir, plain);
  std::filesystem::create_directory(dir.path("sub"));
  write_file(dir.path("c.qrn"), good);
  std::filesystem::create_hard_link(dir.path("c.qrn"), dir.path("hard.qrn"));
  std::vector<std::string> spellings = {dir.path("c.qrn"), dir.path("sub/../c.qrn"), dir.path("./c.qrn"),
                                        dir.path("hard.qrn")};
#ifdef _WIN32
  // Names are case-blind and take either separator; a symbolic link needs a
  // privilege, so it takes part only where it can be made.
  std::string backslashed = dir.path("c.qrn");
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  spellings.push_back(backslashed);
  spellings.push_back(dir.path("C.QRN"));
  std::error_code no_link;
  std::filesystem::create_symlink(dir.path("c.qrn"), dir.path("soft.qrn"), no_link);
  if (!no_link) spellings.push_back(dir.path("soft.qrn"));
#else
  std::filesystem::create_symlink(dir.path("c.qrn"), dir.path("soft.qrn"));
  spellings.push_back(dir.path("soft.qrn"));
#endif
  for (const std::string& out : spellings) {
    SCOPED_TRACE(out);
    TQuarnel q;
    q.Key("key");
    EXPECT_EQ(q.EncryptFile(dir.path("c.qrn"), out), CannotCreateOutput);
    EXPECT_EQ(q.DecryptFile(dir.path("c.qrn"), out), CannotCreateOutput);
    q.Key("wrong");
    EXPECT_EQ(q.DecryptFile(dir.path("c.qrn"), out), WrongKey) << "the header tests come first";
    EXPECT_EQ(read_file(dir.path("c.qrn")), good);
  }
  Bytes bad_size = good;
  set_field32(bad_size, after_name(bad_size) + 8, 7);
  write_file(dir.path("c.qrn"), bad_size);
  TQuarnel q;
  q.Key("key");
  EXPECT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("hard.qrn")), BadBufferSize);
  write_file(dir.path("sig.qrn"), text_bytes("not a container"));
  EXPECT_EQ(q.DecryptFile(dir.path("sig.qrn"), dir.path("sig.qrn")), NotAContainer);
  // The stored name can lead back to the container itself.
  write_file(dir.path("c.qrn"), with_stored_name(good, "c.qrn"));
  EXPECT_EQ(q.DecryptFile(dir.path("c.qrn"), ""), CannotCreateOutput);
  std::vector<std::string> left = {"c.qrn", "hard.qrn", "plain.bin", "sig.qrn", "soft.qrn", "sub"};
  if (!std::filesystem::is_symlink(dir.path("soft.qrn"))) left.erase(left.begin() + 4);
  EXPECT_EQ(dir.listing(), left);
}

// An input the format cannot record (too large, a name too long) is
// refused before any output is made.
TEST(FileOperationFaults, InputsBeyondTheFormatAreRefused) {
  TempDir dir;
  const std::string huge = dir.path("huge");
  write_file(huge, {});
  TQuarnel q;
  // Sparse where the file system allows. 4 GiB + 100 bytes would pass for
  // 100 bytes if only the low 32 bits of the size were asked for.
  for (const std::uintmax_t n : {2147483648ULL, 4294967396ULL}) {
    SCOPED_TRACE(n);
    std::filesystem::resize_file(huge, n);
    EXPECT_EQ(q.EncryptFile(huge, dir.path("huge.qrn")), InputTooLarge);
  }
  std::filesystem::resize_file(huge, 0);
  const std::string long_name = path_of_stored_length(dir, 257, 'x');
  ASSERT_EQ(quarnel::stored_file_name(long_name).size(), 257u);
  write_file(long_name, pattern251(10));
  EXPECT_EQ(q.EncryptFile(long_name, dir.path("long.qrn")), NameTooLong);
  EXPECT_EQ(dir.listing().size(), 2u) << "nothing was created";
  const std::string longest = long_name.substr(0, long_name.size() - 1);
  write_file(longest, pattern251(10));
  EXPECT_EQ(q.EncryptFile(longest, dir.path("long.qrn")), Ok);
  EXPECT_EQ(q.OriginalFileName(dir.path("long.qrn")), quarnel::stored_file_name(longest));
}
