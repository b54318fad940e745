// The three file operations on real files: what each outcome leaves in the
// component and on disk, progress, attributes, and the mended faults.
#include <gtest/gtest.h>
#include <quarnel/result.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <span>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "container/restored_name.h"
#include "file_fixtures.h"
#include "platform/clock.h"

#ifdef _WIN32
// The ANSI code page, declared here alone: <windows.h> would rename the
// component's EncryptFile and DecryptFile.
extern "C" __declspec(dllimport) unsigned int __stdcall GetACP(void);
#endif

using namespace quarnel;

namespace {

// Values no operation would set, so that every field an operation writes
// shows as changed.
const QuarnelInspector::FileFields kSentinel = {
    false, 2048, -11, -12, -13, -14, -15, -16.0, {0x1111, 0x2222}, 0x3333, 0x4444};

std::set<std::string> changed_fields(const QuarnelInspector::FileFields& a,
                                     const QuarnelInspector::FileFields& b) {
  std::set<std::string> s;
  if (a.cbc_mode != b.cbc_mode) s.insert("CBCMode");
  if (a.buffer_size != b.buffer_size) s.insert("BufferSize");
  if (a.plain_size != b.plain_size) s.insert("PlainFileSize");
  if (a.encrypted_size != b.encrypted_size) s.insert("EncryptedFileSize");
  if (a.attrs != b.attrs) s.insert("FileAttrs");
  if (a.bytes_in != b.bytes_in) s.insert("BytesIn");
  if (a.bytes_out != b.bytes_out) s.insert("BytesOut");
  if (a.date != b.date) s.insert("EncryptionDate");
  if (!(a.chain == b.chain)) s.insert("chain");
  if (a.crc_plain != b.crc_plain) s.insert("PlainCRC");
  if (a.crc_encrypted != b.crc_encrypted) s.insert("EncryptedCRC");
  return s;
}

// A container of `plain` made with `key` and B = 1024, in chained mode.
Bytes make_container(const TempDir& dir, const Bytes& plain, const std::string& key = "key",
                     const std::string& plain_name = "plain.bin") {
  TQuarnel q;
  q.Key(key);
  q.BufferSize(1024);
  return sound_container(q, dir, plain, plain_name);
}

}  // namespace

// What each outcome leaves changed in the component, and that every outcome
// ends with no file open, no buffer and file mode off.
TEST(FileOperations, FieldsChangedByEachOutcome) {
  TempDir dir;
  const Bytes plain = pattern251(3000);
  const Bytes good = make_container(dir, plain);
  const std::size_t fields = after_name(good);
  auto variant = [&](const std::string& name, std::function<void(Bytes&)> change) {
    Bytes c = good;
    change(c);
    write_file(dir.path(name), c);
    return dir.path(name);
  };
  const std::string ok = variant("good.qrn", [](Bytes&) {});
  const std::string not_container = variant("not.qrn", [](Bytes& c) { c[0] ^= 1; });
  const std::string bad_size = variant("size.qrn", [&](Bytes& c) { set_field32(c, fields + 8, 1028); });
  const std::string bad_name =
      variant("name.qrn", [](Bytes& c) { set_field32(c, container::kNameLengthOffset, 300); });
  const std::string cut = variant("cut.qrn", [&](Bytes& c) { c.resize(fields + 12 + 100); });
  const std::string damaged = variant("damaged.qrn", [](Bytes& c) { c[c.size() - 8] ^= 1; });
  const std::string damaged7 = variant("damaged7.qrn", [](Bytes& c) { c[c.size() - 20] ^= 1; });
  // 257 bytes in all: one too many for the format, few enough for any platform.
  const std::string long_name = path_of_stored_length(dir, 257, 'n');
  write_file(long_name, plain);
  const std::string missing = dir.path("no/such/folder/x");
  const std::set<std::string> decrypt3 = {"EncryptedFileSize", "BytesIn"};
  const std::set<std::string> decrypt5 = {"EncryptedFileSize", "BytesIn", "chain", "PlainCRC",
                                          "EncryptedCRC"};
  const std::set<std::string> decrypt4 = {"EncryptedFileSize", "BytesIn",       "chain",
                                          "PlainCRC",          "EncryptedCRC",  "CBCMode",
                                          "EncryptionDate",    "PlainFileSize", "FileAttrs"};
  std::set<std::string> decrypt2 = decrypt4;
  decrypt2.insert("BufferSize");
  std::set<std::string> decrypt0 = decrypt2;
  decrypt0.insert("BytesOut");
  const std::set<std::string> encrypt0 = {"PlainFileSize", "FileAttrs",         "BytesIn",
                                          "BytesOut",      "EncryptedFileSize", "EncryptionDate",
                                          "chain",         "PlainCRC",          "EncryptedCRC"};

  struct Case {
    const char* name;
    std::function<std::int32_t(TQuarnel&)> run;
    std::int32_t expect;
    std::set<std::string> changed;
  };
  const std::string out = dir.path("out");
  const Case cases[] = {
      {"encrypt: no input",
       [&](TQuarnel& q) { return q.EncryptFile(dir.path("absent"), out); },
       CannotOpenInput,
       {}},
      {"encrypt: name too long", [&](TQuarnel& q) { return q.EncryptFile(long_name, out); }, NameTooLong, {}},
      {"encrypt: no output folder",
       [&](TQuarnel& q) { return q.EncryptFile(dir.path("plain.bin"), missing); },
       CannotCreateOutput,
       {"PlainFileSize", "FileAttrs", "BytesIn"}},
      {"encrypt: success", [&](TQuarnel& q) { return q.EncryptFile(dir.path("plain.bin"), out); }, Ok,
       encrypt0},
      {"decrypt: no input",
       [&](TQuarnel& q) { return q.DecryptFile(dir.path("absent"), out); },
       CannotOpenInput,
       {}},
      {"decrypt: not a container", [&](TQuarnel& q) { return q.DecryptFile(not_container, out); },
       NotAContainer, decrypt3},
      {"decrypt: wrong key",
       [&](TQuarnel& q) {
         q.Key("other");
         return q.DecryptFile(ok, out);
       },
       WrongKey, decrypt5},
      {"decrypt: bad buffer size", [&](TQuarnel& q) { return q.DecryptFile(bad_size, out); }, BadBufferSize,
       decrypt4},
      {"decrypt: name length out of range", [&](TQuarnel& q) { return q.DecryptFile(bad_name, out); },
       NameLengthOutOfRange, decrypt5},
      {"decrypt: no output folder", [&](TQuarnel& q) { return q.DecryptFile(ok, missing); },
       CannotCreateOutput, decrypt2},
      {"decrypt: record cut short", [&](TQuarnel& q) { return q.DecryptFile(cut, out); }, RecordCutShort,
       decrypt0},
      {"decrypt: success", [&](TQuarnel& q) { return q.DecryptFile(ok, out); }, Ok, decrypt0},
      {"decrypt: plain checksum", [&](TQuarnel& q) { return q.DecryptFile(damaged, out); },
       PlainChecksumMismatch, decrypt0},
      {"decrypt: cipher checksum", [&](TQuarnel& q) { return q.DecryptFile(damaged7, out); },
       CipherChecksumMismatch, decrypt0},
      {"name: container",
       [&](TQuarnel& q) { return q.OriginalFileName(ok).empty() ? -1 : 0; },
       0,
       {"EncryptionDate"}},
      {"name: not a container",
       [&](TQuarnel& q) { return q.OriginalFileName(not_container).empty() ? 0 : -1; },
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(out);
    TQuarnel q;
    q.Key("key");
    QuarnelInspector::set_file_fields(q, kSentinel);
    EXPECT_EQ(c.run(q), c.expect);
    const auto after = QuarnelInspector::file_fields(q);
    EXPECT_EQ(changed_fields(kSentinel, after), c.changed);
    EXPECT_TRUE(QuarnelInspector::idle(q));
    if (c.changed.count("EncryptedFileSize") && c.expect != RecordCutShort &&
        std::string(c.name).rfind("decrypt", 0) == 0) {
      EXPECT_EQ(after.encrypted_size, static_cast<std::int32_t>(good.size()));
    }
    if (c.expect == NotAContainer) {
      EXPECT_EQ(after.bytes_in, 0);
    }
    if (c.expect == BadBufferSize) {
      EXPECT_EQ(after.bytes_in, 39 + stored_name_length(good));
    }
    if (c.expect == Ok && std::string(c.name) == "decrypt: success") {
      EXPECT_EQ(after.bytes_out, 3000);
      EXPECT_EQ(after.buffer_size, 1024);
      EXPECT_TRUE(after.cbc_mode);
      EXPECT_EQ(after.date, kDate);
      EXPECT_EQ(read_file(out), plain);
    }
  }
}

// The two examples of the progress rule, and an empty file.
TEST(FileOperations, ProgressPositions) {
  TempDir dir;
  {
    RecordingBar bar;
    TQuarnel q;
    q.BufferSize(65536);
    q.ProgressBar(&bar);
    write_file(dir.path("big"), pattern251(3'000'000));
    ASSERT_EQ(q.EncryptFile(dir.path("big"), dir.path("big.qrn")), Ok);
    ASSERT_EQ(bar.positions.size(), 47u) << "46 chunks and the final 100";
    const std::vector<std::int32_t> first(bar.positions.begin(), bar.positions.begin() + 16);
    EXPECT_EQ(first, (std::vector<std::int32_t>{2, 4, 6, 8, 10, 13, 15, 17, 19, 21, 24, 26, 28, 30, 32, 34}));
    EXPECT_EQ(bar.positions[44], 98);
    EXPECT_EQ(bar.positions[45], 100);
    EXPECT_EQ(bar.positions[46], 100);
  }
  {
    // A 10-byte file under a 20-byte name: 39 + 20 + 4 + 16 bytes consumed.
    Bytes c = with_stored_name(make_container(dir, pattern251(10)), "twenty-bytes-of-name");
    write_file(dir.path("ten.qrn"), c);
    RecordingBar bar;
    TQuarnel q;
    q.Key("key");
    q.ProgressBar(&bar);
    ASSERT_EQ(q.DecryptFile(dir.path("ten.qrn"), dir.path("ten")), Ok);
    EXPECT_EQ(bar.positions, (std::vector<std::int32_t>{790, 100}));
  }
  for (int decrypt = 0; decrypt < 2; ++decrypt) {
    SCOPED_TRACE(decrypt ? "decrypt empty" : "encrypt empty");
    write_file(dir.path("empty"), {});
    RecordingBar bar;
    TQuarnel q;
    q.Key("key");
    q.ProgressBar(&bar);
    if (decrypt) {
      write_file(dir.path("empty.qrn"), make_container(dir, {}));
      EXPECT_EQ(q.DecryptFile(dir.path("empty.qrn"), dir.path("restored")), Ok);
      EXPECT_TRUE(read_file(dir.path("restored")).empty());
    } else {
      EXPECT_EQ(q.EncryptFile(dir.path("empty"), dir.path("empty.qrn")), Ok);
    }
    EXPECT_EQ(bar.positions, std::vector<std::int32_t>{100});
  }
}

// With one thread each position is set as soon as its chunk has passed the
// cipher, not when the batch it belongs to is written: the running checksums
// at position k are those of a file of the first k chunks alone. With more
// threads the positions are the same ones.
TEST(FileOperations, ProgressFollowsEachChunk) {
  TempDir dir;
  constexpr std::int32_t B = 65536;
  const Bytes plain = pattern251(3'000'000);
  write_file(dir.path("big"), plain);
  // The checksums after the first k chunks, from a file of those chunks.
  auto prefix_crcs = [&](std::size_t k) {
    write_file(dir.path("prefix"), Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(k * B)));
    TQuarnel q;
    q.Key("key");
    q.BufferSize(B);
    EXPECT_EQ(q.EncryptFile(dir.path("prefix"), dir.path("prefix.qrn")), Ok);
    return std::pair{q.PlainCRC(), q.EncryptedCRC()};
  };
  struct WatchingBar : TProgressBar {
    const TQuarnel* q = nullptr;
    std::vector<std::int32_t> positions;
    std::vector<std::pair<std::int32_t, std::int32_t>> crcs;
    void Position(std::int32_t value) override {
      positions.push_back(value);
      crcs.emplace_back(q->PlainCRC(), q->EncryptedCRC());
    }
  };
  std::vector<std::int32_t> single_thread;
  for (const std::int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    WatchingBar bar;
    TQuarnel q;
    bar.q = &q;
    q.Key("key");
    q.BufferSize(B);
    q.ThreadCount(threads);
    q.ProgressBar(&bar);
    ASSERT_EQ(q.EncryptFile(dir.path("big"), dir.path("big.qrn")), Ok);
    ASSERT_EQ(bar.positions.size(), 47u);
    if (threads == 1) {
      single_thread = bar.positions;
      for (const std::size_t k : {1u, 2u, 16u, 45u})
        EXPECT_EQ(bar.crcs[k - 1], prefix_crcs(k)) << "chunk " << k;
    } else {
      EXPECT_EQ(bar.positions, single_thread);
    }
  }
  // Decryption: the cipher checksum at position k is that of the first k
  // records, which are those of the prefix's container.
  WatchingBar bar;
  TQuarnel q;
  bar.q = &q;
  q.Key("key");
  q.ProgressBar(&bar);
  ASSERT_EQ(q.DecryptFile(dir.path("big.qrn"), dir.path("restored")), Ok);
  ASSERT_EQ(bar.positions.size(), 47u);
  for (const std::size_t k : {1u, 30u})
    EXPECT_EQ(bar.crcs[k - 1].second, prefix_crcs(k).second) << "record " << k;
  EXPECT_EQ(read_file(dir.path("restored")), plain);
}

// A damaged plain size below 1000 while more than 1,000,000 bytes are
// consumed would divide by zero; the bar shows full instead.
TEST(FileOperations, ProgressNeverDividesByZero) {
  TempDir dir;
  Bytes c = make_container(dir, pattern251(1'200'000));
  set_field32(c, after_name(c), 500);
  write_file(dir.path("odd.qrn"), c);
  RecordingBar bar;
  TQuarnel q;
  q.Key("key");
  q.ProgressBar(&bar);
  EXPECT_NE(q.DecryptFile(dir.path("odd.qrn"), dir.path("odd")), Ok);
  ASSERT_GT(bar.positions.size(), 1000u);
  EXPECT_EQ(bar.positions[1000], 100);
}

// At exactly 1,000,000 bytes consumed the position is still taken from the
// whole counts. A decryption reaches that count after a record: with
// B = 8192 and a 49-byte name, 39 + 49 + 122 × (4 + 8192) is 1,000,000.
// Of a plain size of 1,000,999 the whole counts give 99 there, the
// thousands 100.
TEST(FileOperations, ProgressAtExactlyOneMillionBytes) {
  TempDir dir;
  write_file(dir.path("plain"), pattern251(1'000'999));
  TQuarnel q;
  q.Key("key");
  q.BufferSize(8192);
  ASSERT_EQ(q.EncryptFile(dir.path("plain"), dir.path("made.qrn")), Ok);
  write_file(dir.path("c.qrn"), with_stored_name(read_file(dir.path("made.qrn")), std::string(49, 'n')));
  RecordingBar bar;
  q.ProgressBar(&bar);
  ASSERT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("back")), Ok);
  ASSERT_EQ(bar.positions.size(), 124u) << "123 records and the final 100";
  EXPECT_EQ(bar.positions[120], 99) << "991,804 bytes";
  EXPECT_EQ(bar.positions[121], 99) << "1,000,000 bytes";
  EXPECT_EQ(bar.positions[122], 100) << "1,008,196 bytes";
}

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

TEST(FileOperations, OriginalFileNameNeedsNoKey) {
  TempDir dir;
  const Bytes c = make_container(dir, pattern251(20), "the key");
  write_file(dir.path("c.qrn"), c);
  TQuarnel q;
  q.Key("some other key");
  EXPECT_EQ(q.OriginalFileName(dir.path("c.qrn")), stored_path(dir, "plain.bin"));
  EXPECT_EQ(q.EncryptionDate(), kDate);
  EXPECT_TRUE(QuarnelInspector::idle(q));

  TQuarnel fresh;
  EXPECT_EQ(fresh.OriginalFileName(dir.path("absent")), "");
  EXPECT_EQ(fresh.OriginalFileName(dir.path("plain.bin")), "");
  EXPECT_EQ(fresh.OriginalFileName(""), "");
  // A file that ends inside the name gives the part that is there; one that
  // ends inside the name length gives no name.
  const std::size_t name_at = container::kNameOffset;
  for (std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{9}}) {
    write_file(dir.path("cut.qrn"), Bytes(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(name_at + cut)));
    EXPECT_EQ(fresh.OriginalFileName(dir.path("cut.qrn")), dir.path("plain.bin").substr(0, cut)) << cut;
  }
  write_file(dir.path("cut.qrn"), Bytes(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(name_at - 2)));
  EXPECT_EQ(fresh.OriginalFileName(dir.path("cut.qrn")), "");
  write_file(dir.path("zero.qrn"), with_stored_name(c, std::string("a\0b", 3)));
  EXPECT_EQ(fresh.OriginalFileName(dir.path("zero.qrn")), "a") << "up to the first zero byte";
}

TEST(FileOperations, DecryptWithoutOutputNameUsesStoredName) {
  TempDir dir;
  const Bytes plain = pattern251(33);
  write_file(dir.path("c.qrn"), make_container(dir, plain, "key", "original.txt"));
  std::filesystem::remove(dir.path("original.txt"));
  TQuarnel q;
  q.Key("key");
  EXPECT_EQ(q.DecryptFile(dir.path("c.qrn"), ""), Ok);
  EXPECT_EQ(read_file(dir.path("original.txt")), plain);
  EXPECT_EQ(q.OutputFileName(), dir.path("original.txt"));
}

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

// With no output name the stored name, which is outside input, never
// chooses the path: only its last component is used, in the container's
// folder.
TEST(FileOperationFaults, StoredNameCannotChooseThePath) {
  TempDir dir;
  const Bytes plain = pattern251(50);
  const Bytes good = make_container(dir, plain);
  std::filesystem::create_directory(dir.path("box"));
  struct Case {
    const char* stored;
    const char* restored;  // in box/, or nullptr for result 2
  };
  const Case cases[] = {
      {"/etc/quarnel-test-file", "quarnel-test-file"},
      {"../../escape.txt", "escape.txt"},
      {"..\\..\\windows.txt", "windows.txt"},
      {"C:\\Users\\me\\doc.txt", "doc.txt"},
      {"plain.txt", "plain.txt"},
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"somewhere/", nullptr},
      {"a/..", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    write_file(dir.path("box/c.qrn"), with_stored_name(good, c.stored));
    TQuarnel q;
    q.Key("key");
    const std::int32_t r = q.DecryptFile(dir.path("box/c.qrn"), "");
    if (c.restored == nullptr) {
      EXPECT_EQ(r, CannotCreateOutput);
      EXPECT_EQ(TempDir::listing_of(dir.path("box")), std::vector<std::string>{"c.qrn"});
    } else {
      EXPECT_EQ(r, Ok);
      EXPECT_EQ(q.OutputFileName(), dir.path("box/") + c.restored);
      EXPECT_EQ(read_file(dir.path("box/") + c.restored), plain);
      std::filesystem::remove(dir.path("box/") + c.restored);
    }
  }
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"box", "plain.bin"})) << "nothing outside the folder";
}

#ifndef _WIN32
// The name restored from the container follows no link even while
// FollowOutputLinks keeps its default: whatever has that name is replaced as
// an entry of the folder (or, without ReplaceExisting, refused), and no
// link leads the output anywhere else.
TEST(FileOperationFaults, DerivedNameFollowsNoLink) {
  enum Target { Absent, File, LinkToFile, LinkToFifo, Dangling };
  const char* const target_names[] = {"absent", "file", "link to a file", "link to a FIFO", "dangling link"};
  for (const Target target : {Absent, File, LinkToFile, LinkToFifo, Dangling}) {
    for (const bool replace : {true, false}) {
      SCOPED_TRACE(std::string(target_names[target]) + (replace ? ", replacing" : ", not replacing"));
      TempDir dir;
      const Bytes plain = pattern251(100);
      write_file(dir.path("c.qrn"), with_stored_name(make_container(dir, plain), "/elsewhere/out.txt"));
      write_file(dir.path("other.txt"), text_bytes("other"));
      ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
      const std::string out = dir.path("out.txt");
      if (target == File) write_file(out, text_bytes("existing"));
      if (target == LinkToFile) std::filesystem::create_symlink("other.txt", out);
      if (target == LinkToFifo) std::filesystem::create_symlink("fifo", out);
      if (target == Dangling) std::filesystem::create_symlink("gone.txt", out);
      // A reader on the FIFO, so that a write into it shows and never blocks.
      const int reader = ::open(dir.path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);

      TQuarnel q;
      q.Key("key");
      ASSERT_TRUE(q.FollowOutputLinks()) << "the default, which a derived name must not use";
      q.ReplaceExisting(replace);
      const std::int32_t r = q.DecryptFile(dir.path("c.qrn"), "");
      char got[16];
      const ssize_t in_fifo = ::read(reader, got, sizeof got);
      ::close(reader);

      EXPECT_LE(in_fifo, 0) << "nothing is written into the FIFO";
      EXPECT_EQ(read_file(dir.path("other.txt")), text_bytes("other")) << "a linked file is untouched";
      EXPECT_FALSE(std::filesystem::exists(dir.path("gone.txt"))) << "a dangling link's target is not made";
      EXPECT_TRUE(std::filesystem::is_fifo(dir.path("fifo")));
      if (replace || target == Absent) {
        EXPECT_EQ(r, Ok);
        EXPECT_EQ(q.OutputFileName(), out);
        // Read only when it is no link: a link to the FIFO would block here.
        const bool link = std::filesystem::is_symlink(out);
        EXPECT_FALSE(link);
        if (!link) {
          EXPECT_EQ(read_file(out), plain);
        }
      } else {
        EXPECT_EQ(r, OutputExists);
        EXPECT_EQ(q.OutputFileName(), "");
        EXPECT_EQ(std::filesystem::is_symlink(out), target != File);
        if (target == File) {
          EXPECT_EQ(read_file(out), text_bytes("existing"));
        }
      }
    }
  }
}
#endif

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

// A key check cut short still passes the 8-byte area, the read bytes over
// the signature, through the memory-mode decryption before result 5: the
// chain and both checksums are what that one call leaves.
TEST(FileOperations, ShortKeyCheckStillDecryptsItsArea) {
  TempDir dir;
  const Bytes c = make_container(dir, pattern251(100));
  for (std::size_t cut = 8; cut <= 15; ++cut) {
    SCOPED_TRACE(cut);
    write_file(dir.path("cut.qrn"), Bytes(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(cut)));
    TQuarnel q;
    q.Key("key");
    QuarnelInspector::set_file_fields(q, kSentinel);
    EXPECT_EQ(q.DecryptFile(dir.path("cut.qrn"), dir.path("out")), WrongKey);
    Bytes area(container::kSignature.begin(), container::kSignature.end());
    std::copy(c.begin() + 8, c.begin() + static_cast<std::ptrdiff_t>(cut), area.begin());
    TQuarnel expect;
    expect.Key("key");
    expect.CBCMode(kSentinel.cbc_mode);
    expect.DecryptBlock(area.data(), 8);
    const auto got = QuarnelInspector::file_fields(q);
    const auto want = QuarnelInspector::file_fields(expect);
    EXPECT_EQ(got.chain, want.chain);
    EXPECT_EQ(got.crc_plain, want.crc_plain);
    EXPECT_EQ(got.crc_encrypted, want.crc_encrypted);
    EXPECT_EQ(changed_fields(kSentinel, got),
              (std::set<std::string>{"EncryptedFileSize", "BytesIn", "chain", "PlainCRC", "EncryptedCRC"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path("out")));
  }
}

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
// Names between systems: a POSIX writer stores what Windows-1252 can spell
// in Windows-1252, and every reader restores a name under its own spelling
// of the same characters, whichever of the two encodings the container holds.
TEST(StoredNames, RestoreUnderTheSameCharacters) {
#ifdef _WIN32
  if (::GetACP() != 1252) GTEST_SKIP() << "the Windows case needs the Windows-1252 code page";
  const std::string cafe = "caf\xE9.txt";  // this system's own spelling
#else
  const std::string cafe = "caf\xC3\xA9.txt";
#endif
  TempDir dir;
  const Bytes plain = pattern251(300);
  write_file(dir.path(cafe), plain);
  TQuarnel q;
  q.Key("key");
  ASSERT_EQ(q.EncryptFile(dir.path(cafe), dir.path("c.qrn")), Ok);
  const std::string stored = q.OriginalFileName(dir.path("c.qrn"));
  EXPECT_EQ(stored.substr(stored.size() - 8), "caf\xE9.txt") << "Windows-1252 in the container";
  const Bytes made = read_file(dir.path("c.qrn"));

  // The container just made, one from an old Windows program (Windows-1252)
  // and one from an earlier POSIX writer (UTF-8).
  for (const char* name : {"", "caf\xE9.txt", "caf\xC3\xA9.txt"}) {
    SCOPED_TRACE(name);
    write_file(dir.path("c.qrn"), *name ? with_stored_name(made, name) : made);
    std::filesystem::remove(dir.path(cafe));
    ASSERT_EQ(q.DecryptFile(dir.path("c.qrn"), ""), Ok);
    EXPECT_EQ(q.OutputFileName(), dir.path(cafe));
    EXPECT_EQ(read_file(dir.path(cafe)), plain);
  }
  EXPECT_EQ(dir.listing().size(), 2u) << "the container and the one restored file";
}

#ifndef _WIN32
TEST(StoredNames, EncodingRule) {
  struct Case {
    const char* name;    // as the system spells it (UTF-8, or stray bytes)
    const char* stored;  // in the container
    const char* restored;
  };
  const Case cases[] = {
      {"report.txt", "report.txt", "report.txt"},
      {"/home/m\xC3\xBCller/caf\xC3\xA9.txt", "/home/m\xFCller/caf\xE9.txt",
       "/home/m\xC3\xBCller/caf\xC3\xA9.txt"},
      // Euro sign, curly quotes and the other characters of 0x80 to 0x9F.
      {"\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\xBD\xC5\xB8", "\x80 \x93q\x94 \x8E\x9F",
       "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\xBD\xC5\xB8"},
      // One character outside Windows-1252 keeps the whole name in UTF-8.
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt",
       "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt"},
      // Windows-1252 bytes that would read as UTF-8 of other characters
      // (the name "Ã©" in Windows-1252 is C3 A9, which reads as UTF-8 for "é")
      // character) keep the name in UTF-8, so that it restores as it was.
      {"\xC3\x83\xC2\xA9.txt", "\xC3\x83\xC2\xA9.txt", "\xC3\x83\xC2\xA9.txt"},
      // A control character of 0x80 to 0x9F has no Windows-1252 byte.
      {"a\xC2\x81", "a\xC2\x81", "a\xC2\x81"},
      // Bytes that are no UTF-8 are stored as they stand, read as Windows-1252.
      {"caf\xE9", "caf\xE9", "caf\xC3\xA9"},
      {"\xC3(", "\xC3(", "\xC3\x83("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(container::stored_form(c.name), c.stored);
    EXPECT_EQ(container::local_form(c.stored), c.restored);
  }
  // Stored bytes that no writer of this rule makes: the unassigned
  // Windows-1252 bytes, and forms that are no UTF-8 (overlong, surrogate,
  // cut short), are read as Windows-1252.
  EXPECT_EQ(container::local_form("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80"})
    EXPECT_FALSE(container::is_utf8(bad)) << bad;
  for (const char* good : {"", "a", "\xC2\x80", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"})
    EXPECT_TRUE(container::is_utf8(good)) << good;
}
#endif
