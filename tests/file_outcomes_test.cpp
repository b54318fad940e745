// What each file operation's outcome leaves in the component and on disk.
#include <gtest/gtest.h>
#include <quarnel/result.h>

#include <cerrno>
#include <functional>
#include <set>

#include "container/restored_name.h"
#include "file_fixtures.h"
#include "platform/clock.h"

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
