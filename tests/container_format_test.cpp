// The container's bytes: layout, chunking, pad bytes, checksums, and what a
// reader makes of each kind of damage.
#include <gtest/gtest.h>
#include <quarnel/result.h>

#include <functional>

#include "file_fixtures.h"
#include "platform/clock.h"

using namespace quarnel;
using namespace quarnel::container;

// A 5-byte file named by 8 bytes, B = 32768: one record, 71 bytes in all.
TEST(ContainerFormat, SeventyOneByteExampleFieldByField) {
  TempDir dir;
  InFolder here(dir.path());
  platform::FixedClock at(kDate);
  platform::ClockOverride fixed(at);
  write_file("five.txt", text_bytes("hello"));
  TQuarnel q;
  q.Key("container key");
  q.BufferSize(32768);
  ASSERT_EQ(q.EncryptFile("five.txt", "five.qrn"), Ok);
  const Bytes c = read_file("five.qrn");
  ASSERT_EQ(c.size(), 71u);

  EXPECT_EQ(Bytes(c.begin(), c.begin() + 8), text_bytes("HVQR3000"));
  Bytes check(c.begin() + 8, c.begin() + 16);
  TQuarnel other;
  other.Key("container key");
  other.DecryptBlock(check.data(), 8);
  EXPECT_EQ(check, text_bytes("HVQR3000")) << "key check is the enciphered signature";
  EXPECT_EQ(Bytes(c.begin() + 16, c.begin() + 19), text_bytes("CBC"));
  EXPECT_EQ(base::load_double_le(&c[19]), kDate);
  EXPECT_EQ(field32(c, 27), 8);
  EXPECT_EQ(Bytes(c.begin() + 31, c.begin() + 39), text_bytes("five.txt"));
  EXPECT_EQ(field32(c, 39), 5);
  EXPECT_EQ(field32(c, 43), platform::attributes("five.txt"));
  EXPECT_EQ(field32(c, 47), 32768);
  EXPECT_EQ(field32(c, 51), 5);
  Bytes data(c.begin() + 55, c.begin() + 63);
  other.DecryptBlock(data.data(), 8);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 5), text_bytes("hello"));
  EXPECT_EQ(field32(c, 63), q.PlainCRC());
  EXPECT_EQ(field32(c, 67), q.EncryptedCRC());
  EXPECT_EQ(static_cast<std::uint32_t>(field32(c, 67)),
            cipher::crc_reference(cipher::kChecksumSeed, {&c[55], 8}));
  EXPECT_EQ(q.EncryptedFileSize(), 71);
  EXPECT_EQ(c, model_container(q, true, kDate, "five.txt", text_bytes("hello"),
                               platform::attributes("five.txt"), 32768));
}

// Every size around the chunk and block boundaries, in both modes: the bytes
// are the model's (pad bytes included), the records are as long as the
// chunking says, and the container decrypts to the same file.
TEST(ContainerFormat, SizesAroundBoundariesMatchTheModelAndRoundTrip) {
  constexpr std::int32_t B = 1024;
  const std::size_t sizes[] = {0, 1, 7, 8, 9, B - 1, B, B + 1, 3 * B + 5, 4 * B};
  TempDir dir;
  for (bool cbc : {true, false}) {
    for (std::size_t n : sizes) {
      SCOPED_TRACE(std::to_string(n) + (cbc ? " chained" : " plain"));
      TQuarnel q;
      q.Key("boundaries");
      q.CBCMode(cbc);
      q.BufferSize(B);
      const Bytes plain = pattern251(n);
      const auto [c, r] = encrypt_file(q, dir, plain);
      ASSERT_EQ(r, Ok);
      const std::string name = stored_path(dir, "plain.bin");
      EXPECT_EQ(c,
                model_container(q, cbc, kDate, name, plain, platform::attributes(dir.path("plain.bin")), B));

      // Walk the records: lengths B, B, ..., rest; no empty record.
      const std::size_t header = 43 + name.size();
      std::size_t at = header, total = 0;
      while (at + 8 < c.size()) {
        const std::int32_t len = field32(c, at);
        EXPECT_TRUE(len == B || total + static_cast<std::size_t>(len) == n) << "record at " << at;
        EXPECT_GT(len, 0);
        total += static_cast<std::size_t>(len);
        at += 4 + static_cast<std::size_t>(padded_length(len));
      }
      EXPECT_EQ(total, n);
      EXPECT_EQ(at + 8, c.size());
      EXPECT_EQ(q.EncryptedFileSize(), static_cast<std::int32_t>(c.size()));
      EXPECT_EQ(field32(c, c.size() - 8), q.PlainCRC());
      EXPECT_EQ(field32(c, c.size() - 4), q.EncryptedCRC());
      if (n == 0) {
        EXPECT_EQ(c.size(), 51 + name.size());
        EXPECT_EQ(Bytes(c.end() - 8, c.end()), (Bytes{0x32, 0x54, 0x76, 0x98, 0x32, 0x54, 0x76, 0x98}));
      }

      TQuarnel reader;
      reader.Key("boundaries");
      reader.CBCMode(!cbc);
      const Decrypted d = decrypt_file(reader, dir, c);
      EXPECT_EQ(d.result, Ok);
      EXPECT_EQ(d.plain, plain);
      EXPECT_EQ(reader.CBCMode(), cbc) << "the mode tag decides and stays";
      EXPECT_EQ(reader.PlainCRC(), q.PlainCRC());
      EXPECT_EQ(reader.EncryptedCRC(), q.EncryptedCRC());
    }
  }
}

// The same file, key, name, date and attributes give the same bytes; the
// key check does not depend on the mode.
TEST(ContainerFormat, SameInputsGiveSameBytes) {
  TempDir dir;
  TQuarnel a, b;
  a.Key("same");
  b.Key("same");
  const Bytes plain = pattern251(5000);
  // Both writers work in the same folder, so the stored path is the same; a second TempDir would
  // change the name bytes.
  const Bytes first = encrypt_file(a, dir, plain).container;
  EXPECT_EQ(encrypt_file(b, dir, plain).container, first);
  b.CBCMode(false);
  const Bytes plain_mode = encrypt_file(b, dir, plain).container;
  // The key check is a single block, with no earlier block to be chained to, so switching the mode
  // leaves it alone.
  EXPECT_EQ(Bytes(plain_mode.begin() + 8, plain_mode.begin() + 16),
            Bytes(first.begin() + 8, first.begin() + 16));
}

// One change to a good container, and the code a reader gives for it.
TEST(ContainerFormat, EachDamageGivesItsCode) {
  constexpr std::int32_t B = 1024;
  TempDir dir;
  TQuarnel writer;
  writer.Key("damage");
  writer.BufferSize(B);
  // 2548 bytes make records of 1024, 1024 and 500, the last padded to 504.
  const Bytes plain = pattern251(2 * B + 500);
  const Bytes good = encrypt_file(writer, dir, plain).container;
  const std::size_t fields = after_name(good);  // plain size, attributes, buffer size
  // Skips the three 4-byte fields after the name and the first chunk length, and so lands on the
  // first enciphered byte.
  const std::size_t first_data = fields + 12 + 4;
  const std::size_t end = good.size();

  struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    std::int32_t expect;
  };
  // The captures are by value because the returned lambda outlives this call's parameters. XOR
  // with a nonzero mask is sure to change the byte.
  auto flip = [](std::size_t at, std::uint8_t bit = 0x01) { return [=](Bytes& c) { c[at] ^= bit; }; };
  auto buffer_size = [=](std::int32_t b) { return [=](Bytes& c) { set_field32(c, fields + 8, b); }; };
  // The buffer sizes break one rule or the other: 1028 is in range but no multiple of 8, 65544 is
  // a multiple of 8 but too large. Changed chunk data upsets both checksums, and the cipher one is
  // reported. The byte at end - 9 is a pad byte of the last record, so padding is checked too. A
  // missing or partial trailer counts as a cipher checksum mismatch, not as a short record.
  const Damage damages[] = {
      {"signature first byte", flip(0), NotAContainer},
      {"signature last byte", flip(7, 0x80), NotAContainer},
      {"key check", flip(12), WrongKey},
      {"buffer size 0", buffer_size(0), BadBufferSize},
      {"buffer size 1020", buffer_size(1020), BadBufferSize},
      {"buffer size 1028", buffer_size(1028), BadBufferSize},
      {"buffer size 65544", buffer_size(65544), BadBufferSize},
      {"buffer size -1024", buffer_size(-1024), BadBufferSize},
      {"chunk data", flip(first_data + 100), CipherChecksumMismatch},
      {"last chunk data", flip(end - 9, 0x10), CipherChecksumMismatch},
      {"plain checksum", flip(end - 8), PlainChecksumMismatch},
      {"cipher checksum", flip(end - 1, 0x80), CipherChecksumMismatch},
      {"cut after the last record", [=](Bytes& c) { c.resize(end - 8); }, CipherChecksumMismatch},
      {"cut inside the trailer", [=](Bytes& c) { c.resize(end - 2); }, CipherChecksumMismatch},
      // Fields no rule covers.
      {"name byte", flip(kNameOffset + 3), Ok},
      {"date", flip(kDateOffset + 2), Ok},
      {"attributes", flip(fields + 4, 0x02), Ok},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // Each damage is applied to a fresh copy, so they do not add up.
    Bytes c = good;
    d.apply(c);
    TQuarnel reader;
    reader.Key("damage");
    const Decrypted out = decrypt_file(reader, dir, c);
    EXPECT_EQ(out.result, d.expect);
    // The checksums come after the data, so by the time a mismatch is known the output has been
    // written, and it stays. Errors in the header are found before there is any output.
    const bool leaves_file =
        d.expect == Ok || d.expect == PlainChecksumMismatch || d.expect == CipherChecksumMismatch;
    EXPECT_EQ(out.exists, leaves_file);
    if (d.expect == Ok) {
      EXPECT_EQ(out.plain, plain);
    }
  }

  TQuarnel wrong;
  wrong.Key("not the key");
  EXPECT_EQ(decrypt_file(wrong, dir, good).result, WrongKey);
  // With fewer than 8 bytes the signature itself is incomplete, and that is reported ahead of the
  // wrong key.
  for (std::size_t cut : {0, 1, 7}) {
    EXPECT_EQ(
        decrypt_file(wrong, dir, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))).result,
        NotAContainer);
  }
}

// The reader accepts any multiple of 8 in range, not only the writer's
// multiples of 512: one short chunk fits each of them.
TEST(ContainerFormat, AcceptsEveryStoredBufferSizeInRange) {
  TempDir dir;
  TQuarnel writer;
  writer.Key("sizes");
  // 1000 bytes fit in one chunk even at the smallest buffer size, so the stored size can be
  // changed without making the record's length invalid.
  const Bytes plain = pattern251(1000);
  const Bytes good = encrypt_file(writer, dir, plain).container;
  for (std::int32_t b : {1024, 1032, 65536}) {
    SCOPED_TRACE(b);
    Bytes c = good;
    set_field32(c, after_name(c) + 8, b);
    TQuarnel reader;
    reader.Key("sizes");
    const Decrypted d = decrypt_file(reader, dir, c);
    EXPECT_EQ(d.result, Ok);
    EXPECT_EQ(d.plain, plain);
    // The stored size is taken as it is: 1032 stays 1032, where the BufferSize setter would round
    // it down to 1024.
    EXPECT_EQ(reader.BufferSize(), b);
  }
}

// A changed mode tag still matches the cipher checksum; from two blocks on
// the decrypted data no longer matches the plain one, while a single block
// decrypts alike in both modes.
TEST(ContainerFormat, ChangedModeTagGivesSixFromTwoBlocksOn) {
  TempDir dir;
  for (bool cbc : {true, false}) {
    for (std::size_t n : {1u, 5u, 8u, 9u, 16u, 100u}) {
      SCOPED_TRACE(std::to_string(n) + (cbc ? " CBC to NNN" : " NNN to CBC"));
      TQuarnel writer;
      writer.Key("mode tag");
      writer.CBCMode(cbc);
      const Bytes plain = pattern251(n);
      Bytes c = encrypt_file(writer, dir, plain).container;
      std::memcpy(&c[kModeTagOffset], cbc ? "NNN" : "CBC", 3);
      TQuarnel reader;
      reader.Key("mode tag");
      const Decrypted d = decrypt_file(reader, dir, c);
      // Sizes 1, 5 and 8 all pad to one block; 9 is the first that needs two.
      if (n <= 8) {
        EXPECT_EQ(d.result, Ok);
        EXPECT_EQ(d.plain, plain);
      } else {
        EXPECT_EQ(d.result, PlainChecksumMismatch);
      }
      // The reader keeps the mode named by the tag even when decryption ends in a mismatch.
      EXPECT_EQ(reader.CBCMode(), !cbc);
    }
  }
}

// The limits the format leaves open: every out-of-range length and every
// early end has a code of its own, and nothing is left behind.
TEST(ContainerFormat, OutOfRangeLengthsAndEarlyEndsAreRefused) {
  constexpr std::int32_t B = 1024;
  TempDir dir;
  TQuarnel writer;
  writer.Key("limits");
  writer.BufferSize(B);
  // 1124 bytes give two records, of 1024 and 100, so a cut can also fall inside the second one.
  const Bytes good = encrypt_file(writer, dir, pattern251(B + 100)).container;
  const std::size_t header = after_name(good) + 12;

  struct Case {
    std::string name;
    Bytes container;
    std::int32_t expect;
  };
  std::vector<Case> cases;
  auto changed = [&](std::size_t at, std::int32_t v) {
    Bytes c = good;
    set_field32(c, at, v);
    return c;
  };
  cases.push_back({"name length 257", changed(kNameLengthOffset, 257), NameLengthOutOfRange});
  cases.push_back({"name length -1", changed(kNameLengthOffset, -1), NameLengthOutOfRange});
  // A chunk may not be longer than the container's own stored buffer size, here 1024, even though
  // larger buffers are valid elsewhere.
  cases.push_back({"chunk length B + 1", changed(header, B + 1), ChunkLengthOutOfRange});
  cases.push_back({"chunk length -1", changed(header, -1), ChunkLengthOutOfRange});
  cases.push_back({"chunk length -2^31", changed(header, -2147483647 - 1), ChunkLengthOutOfRange});
  // From 16 bytes on the signature and key check are whole, so the cut falls in a later header
  // field.
  for (std::size_t cut = 16; cut < header; ++cut)
    cases.push_back({"cut at " + std::to_string(cut),
                     Bytes(good.begin(), good.begin() + static_cast<long>(cut)), HeaderCutShort});
  // A partial key check counts as a wrong key here, while read_container_info, which takes no key,
  // reports a short header for such a cut.
  for (std::size_t cut = 8; cut < 16; ++cut)
    cases.push_back({"cut at " + std::to_string(cut),
                     Bytes(good.begin(), good.begin() + static_cast<long>(cut)), WrongKey});
  // 1 and 3 end inside the chunk length, 4 right after it, 5 and 500 inside the data, 4 + B - 1
  // one byte before the first record's end, and 4 + B + 2 halfway through the second record's
  // length.
  for (std::size_t extra : {1u, 3u, 4u, 5u, 500u, 4u + B - 1, 4u + B + 2})
    cases.push_back({"cut inside a record, +" + std::to_string(extra),
                     Bytes(good.begin(), good.begin() + static_cast<long>(header + extra)), RecordCutShort});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQuarnel reader;
    reader.Key("limits");
    const Decrypted d = decrypt_file(reader, dir, c.container);
    EXPECT_EQ(d.result, c.expect);
    EXPECT_FALSE(d.exists);
    // Only the two inputs remain, so neither a partial output nor a temporary file is left in the
    // folder.
    EXPECT_EQ(dir.listing(), (std::vector<std::string>{"in.qrn", "plain.bin"}));
    EXPECT_TRUE(QuarnelInspector::idle(reader));
  }
}

// A record of length 0 adds nothing, and reading goes on with the next.
TEST(ContainerFormat, EmptyRecordIsHarmless) {
  TempDir dir;
  TQuarnel writer;
  writer.Key("zero");
  const Bytes plain = pattern251(40);
  Bytes c = encrypt_file(writer, dir, plain).container;
  const Bytes zero(4, 0);
  // Four zero bytes are a complete record, a length of 0 with no data. Placed before the first
  // real record, they leave both checksums valid, since lengths are not part of either.
  c.insert(c.begin() + static_cast<long>(after_name(c) + 12), zero.begin(), zero.end());
  TQuarnel reader;
  reader.Key("zero");
  const Decrypted d = decrypt_file(reader, dir, c);
  EXPECT_EQ(d.result, Ok);
  EXPECT_EQ(d.plain, plain);
}
