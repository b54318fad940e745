// The three file operations on real files: what each outcome leaves in the
// component and on disk, progress, attributes, and the mended faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <span>

#include <quarnel/result.h>
#include "file_fixtures.h"
#include "platform/clock.h"

using namespace quarnel;

namespace {

const double kDate = platform::encode_date_time({2025, 12, 1, 8, 30, 0, 125});

// Values no operation would set, so that every field an operation writes
// shows as changed.
const QuarnelInspector::FileFields kSentinel = {false, 2048, -11, -12, -13, -14, -15, -16.0, {0x1111, 0x2222},
                                                 0x3333, 0x4444};

std::set<std::string> changed_fields(const QuarnelInspector::FileFields& a, const QuarnelInspector::FileFields& b) {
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
  platform::FixedClock at(kDate);
  platform::ClockOverride fixed(at);
  TQuarnel q;
  q.Key(key);
  q.BufferSize(1024);
  write_file(dir.path(plain_name), plain);
  EXPECT_EQ(q.EncryptFile(dir.path(plain_name), dir.path("made.qrn")), Ok);
  Bytes c = read_file(dir.path("made.qrn"));
  std::filesystem::remove(dir.path("made.qrn"));
  return c;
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
  const std::string bad_name = variant("name.qrn", [](Bytes& c) { set_field32(c, container::kNameLengthOffset, 300); });
  const std::string cut = variant("cut.qrn", [&](Bytes& c) { c.resize(fields + 12 + 100); });
  const std::string damaged = variant("damaged.qrn", [](Bytes& c) { c[c.size() - 8] ^= 1; });
  const std::string damaged7 = variant("damaged7.qrn", [](Bytes& c) { c[c.size() - 20] ^= 1; });
  // 257 bytes in all: one too many for the format, few enough for any platform.
  const std::string long_name = dir.path(std::string(257 - dir.path().size(), 'n'));
  write_file(long_name, plain);
  const std::string missing = dir.path("no/such/folder/x");
  const std::set<std::string> decrypt3 = {"EncryptedFileSize", "BytesIn"};
  const std::set<std::string> decrypt5 = {"EncryptedFileSize", "BytesIn", "chain", "PlainCRC", "EncryptedCRC"};
  const std::set<std::string> decrypt4 = {"EncryptedFileSize", "BytesIn",        "chain",         "PlainCRC",
                                          "EncryptedCRC",      "CBCMode",        "EncryptionDate", "PlainFileSize",
                                          "FileAttrs"};
  std::set<std::string> decrypt2 = decrypt4;
  decrypt2.insert("BufferSize");
  std::set<std::string> decrypt0 = decrypt2;
  decrypt0.insert("BytesOut");
  const std::set<std::string> encrypt0 = {"PlainFileSize", "FileAttrs",      "BytesIn", "BytesOut",    "EncryptedFileSize",
                                          "EncryptionDate", "chain",         "PlainCRC", "EncryptedCRC"};

  struct Case {
    const char* name;
    std::function<std::int32_t(TQuarnel&)> run;
    std::int32_t expect;
    std::set<std::string> changed;
  };
  const std::string out = dir.path("out");
  const Case cases[] = {
      {"encrypt: no input", [&](TQuarnel& q) { return q.EncryptFile(dir.path("absent"), out); }, CannotOpenInput, {}},
      {"encrypt: name too long", [&](TQuarnel& q) { return q.EncryptFile(long_name, out); }, NameTooLong, {}},
      {"encrypt: no output folder", [&](TQuarnel& q) { return q.EncryptFile(dir.path("plain.bin"), missing); },
       CannotCreateOutput, {"PlainFileSize", "FileAttrs", "BytesIn"}},
      {"encrypt: success", [&](TQuarnel& q) { return q.EncryptFile(dir.path("plain.bin"), out); }, Ok, encrypt0},
      {"decrypt: no input", [&](TQuarnel& q) { return q.DecryptFile(dir.path("absent"), out); }, CannotOpenInput, {}},
      {"decrypt: not a container", [&](TQuarnel& q) { return q.DecryptFile(not_container, out); }, NotAContainer,
       decrypt3},
      {"decrypt: wrong key", [&](TQuarnel& q) { q.Key("other"); return q.DecryptFile(ok, out); }, WrongKey, decrypt5},
      {"decrypt: bad buffer size", [&](TQuarnel& q) { return q.DecryptFile(bad_size, out); }, BadBufferSize, decrypt4},
      {"decrypt: name length out of range", [&](TQuarnel& q) { return q.DecryptFile(bad_name, out); },
       NameLengthOutOfRange, decrypt5},
      {"decrypt: no output folder", [&](TQuarnel& q) { return q.DecryptFile(ok, missing); }, CannotCreateOutput,
       decrypt2},
      {"decrypt: record cut short", [&](TQuarnel& q) { return q.DecryptFile(cut, out); }, RecordCutShort, decrypt0},
      {"decrypt: success", [&](TQuarnel& q) { return q.DecryptFile(ok, out); }, Ok, decrypt0},
      {"decrypt: plain checksum", [&](TQuarnel& q) { return q.DecryptFile(damaged, out); }, PlainChecksumMismatch,
       decrypt0},
      {"decrypt: cipher checksum", [&](TQuarnel& q) { return q.DecryptFile(damaged7, out); }, CipherChecksumMismatch,
       decrypt0},
      {"name: container", [&](TQuarnel& q) { return q.OriginalFileName(ok).empty() ? -1 : 0; }, 0, {"EncryptionDate"}},
      {"name: not a container", [&](TQuarnel& q) { return q.OriginalFileName(not_container).empty() ? 0 : -1; }, 0, {}},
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
    if (c.changed.count("EncryptedFileSize") && c.expect != RecordCutShort && std::string(c.name).rfind("decrypt", 0) == 0) {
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
    EXPECT_EQ(field32(c, after_name(c) + 4) & platform::kAttrReadOnly, read_only ? platform::kAttrReadOnly : 0);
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
  EXPECT_EQ(q.OriginalFileName(dir.path("c.qrn")), dir.path("plain.bin"));
  EXPECT_EQ(q.EncryptionDate(), kDate);
  EXPECT_TRUE(QuarnelInspector::idle(q));

  TQuarnel fresh;
  EXPECT_EQ(fresh.OriginalFileName(dir.path("absent")), "");
  EXPECT_EQ(fresh.OriginalFileName(dir.path("plain.bin")), "");
  EXPECT_EQ(fresh.OriginalFileName(""), "");
  write_file(dir.path("cut.qrn"), Bytes(c.begin(), c.begin() + 40));
  EXPECT_EQ(fresh.OriginalFileName(dir.path("cut.qrn")), "") << "a name cut short is no name";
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

// Fault: a failed or short write was reported as success.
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

// Fault: a failed read, or an input that changes size while it is encrypted,
// ended the container early and still reported success.
TEST(FileOperationFaults, ReadFailureOrChangingInputGivesOne) {
  TempDir dir;
  write_file(dir.path("existing.qrn"), text_bytes("keep me"));
  TQuarnel q;
  EXPECT_EQ(q.EncryptFile(dir.path(), dir.path("existing.qrn")), CannotOpenInput) << "a folder cannot be read";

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
    struct ChangeOnFirstChunk : TProgressBar {
      std::function<void()> once;
      void Position(std::int32_t) override {
        if (once) std::exchange(once, nullptr)();
      }
    } bar;
    bar.once = [&] { c.apply(plain); };
    TQuarnel r;
    r.BufferSize(1024);
    r.ProgressBar(&bar);
    EXPECT_EQ(r.EncryptFile(plain, dir.path("existing.qrn")), CannotOpenInput);
    EXPECT_EQ(read_file(dir.path("existing.qrn")), text_bytes("keep me"));
  }
  const std::vector<std::string> left =
      can_change ? std::vector<std::string>{"existing.qrn", "plain"} : std::vector<std::string>{"existing.qrn"};
  EXPECT_EQ(dir.listing(), left) << "no temporary file stays";
}

// Fault: a failure left a partial output and destroyed the file that had
// the output name; damaged data overwrote a good original.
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
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"cut.qrn", "damaged.qrn", "fresh", "good.qrn", "locked", "out",
                                                     "out.damaged", "out.damaged.2", "plain.bin"}));
}

// Fault: the same file as input and output, under any name.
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

// Fault: with no output name the stored name, which is outside input, chose
// the path. Only its last component is used, in the container's folder.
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

// Fault: inputs the format cannot record were written anyway.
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
  const std::string long_name = dir.path(std::string(256 - dir.path().size() + 1, 'x'));
  ASSERT_EQ(long_name.size(), 257u);
  write_file(long_name, pattern251(10));
  EXPECT_EQ(q.EncryptFile(long_name, dir.path("long.qrn")), NameTooLong);
  EXPECT_EQ(dir.listing().size(), 2u) << "nothing was created";
  const std::string longest = long_name.substr(0, 256);
  write_file(longest, pattern251(10));
  EXPECT_EQ(q.EncryptFile(longest, dir.path("long.qrn")), Ok);
  EXPECT_EQ(q.OriginalFileName(dir.path("long.qrn")), longest);
}
