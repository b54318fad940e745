// RekeyFile: a container enciphered again under a new key keeps what the
// old one recorded, and replaces it only once both ends are sound.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <quarnel/container_layout.h>

#include <cstdio>

#include "file_fixtures.h"

namespace {

// A container of `plain` under `key` (its bytes as they are), with a name
// whose second byte is a zero byte: the name field records "a", 0, "b".
Bytes container_with_zero_in_its_name(const Bytes& plain, const std::string& key, bool chained,
                                      std::int32_t buffer_size) {
  TQuarnel q;
  q.Key(key);
  q.CBCMode(chained);
  q.BufferSize(buffer_size);
  Bytes c;
  EXPECT_EQ(q.EncryptBytes(plain.data(), plain.size(), c, "aXb", quarnel::AttrArchive, 40'000.25),
            quarnel::Ok);
  c[quarnel::kNameOffset + 1] = 0;
  return c;
}

Bytes decrypted(const std::string& file, const std::string& key_text, std::int32_t expected = quarnel::Ok) {
  TQuarnel q;
  q.KeyFromText(key_text);
  Bytes plain;
  const Bytes c = read_file(file);
  EXPECT_EQ(q.DecryptBytes(c.data(), c.size(), plain), expected);
  return plain;
}

}  // namespace

// In both modes, on one thread and several: the new container opens under
// the new key alone and records exactly the old one's name bytes (a zero
// byte and what follows it too), date, attributes, mode and buffer size.
TEST(Rekey, KeepsEveryRecordedFieldUnderTheNewKey) {
  TempDir dir;
  const Bytes plain = pattern251(300'001);
  for (const bool chained : {true, false}) {
    for (const std::int32_t threads : {1, 4}) {
      SCOPED_TRACE(std::string(chained ? "chained" : "plain") + ", threads " + std::to_string(threads));
      const Bytes old = container_with_zero_in_its_name(plain, "old key", chained, 4096);
      write_file(dir.path("c.qrn"), old);
      TQuarnel q;
      q.KeyFromText("new key");
      q.ThreadCount(threads);
      q.CBCMode(!chained);  // the old container's mode is kept, not the component's
      q.BufferSize(1024);
      ASSERT_EQ(q.RekeyFile(dir.path("c.qrn"), dir.path("c.qrn"), "old key"), quarnel::Ok);
      EXPECT_EQ(q.OutputFileName(), dir.path("c.qrn"));
      EXPECT_EQ(q.PlainFileSize(), 300'001);
      EXPECT_EQ(q.StoredName(), "a");
      EXPECT_EQ(q.MatchedKeyForm(), quarnel::KeyForm::Key);
      EXPECT_EQ(q.CBCMode(), !chained) << "the component's own settings stay";
      EXPECT_EQ(q.BufferSize(), 1024);
      const Bytes now = read_file(dir.path("c.qrn"));
      ASSERT_EQ(now.size(), old.size());
      // Everything before the key check and after it up to the records.
      EXPECT_TRUE(std::equal(now.begin(), now.begin() + quarnel::kKeyCheckOffset, old.begin()));
      EXPECT_TRUE(std::equal(now.begin() + quarnel::kModeTagOffset,
                             now.begin() + quarnel::kHeaderFixedLength + 3,
                             old.begin() + quarnel::kModeTagOffset));
      EXPECT_FALSE(std::equal(now.begin() + quarnel::kKeyCheckOffset, now.begin() + quarnel::kModeTagOffset,
                              old.begin() + quarnel::kKeyCheckOffset));
      EXPECT_EQ(decrypted(dir.path("c.qrn"), "new key"), plain);
      decrypted(dir.path("c.qrn"), "old key", quarnel::WrongKey);
      EXPECT_EQ(dir.listing(), std::vector<std::string>{"c.qrn"});
    }
  }
}

// The options take the mode, the buffer size and the date from the
// component; the rest stays the old container's.
TEST(Rekey, OptionsTakeModeBufferSizeAndDateFromTheComponent) {
  TempDir dir;
  const Bytes plain = pattern251(50'000);
  write_file(dir.path("c.qrn"), container_with_zero_in_its_name(plain, "old key", true, 4096));
  TQuarnel q;
  q.KeyFromText("new key");
  q.CBCMode(false);
  q.BufferSize(1024);
  ASSERT_EQ(q.RekeyFile(dir.path("c.qrn"), dir.path("d.qrn"), "old key",
                        quarnel::RekeyNewMode | quarnel::RekeyNewBufferSize | quarnel::RekeyNewDate),
            quarnel::Ok);
  quarnel::ContainerInfo info;
  ASSERT_EQ(quarnel::read_container_info(dir.path("d.qrn"), info), quarnel::Ok);
  EXPECT_FALSE(info.chained);
  EXPECT_EQ(info.buffer_size, 1024);
  EXPECT_NE(info.encryption_date, 40'000.25);
  EXPECT_EQ(info.attributes, quarnel::AttrArchive);
  EXPECT_EQ(decrypted(dir.path("d.qrn"), "new key"), plain);
  // Written beside it, the old container stays as it was.
  EXPECT_EQ(decrypted(dir.path("c.qrn"), "old key"), plain);
}

// The same key is refused against the form of the old key that opened the
// container: a typed "Schlüssel" opens containers made under its
// Windows-1252 bytes and under its UTF-8 bytes, and rekeying one from the
// UTF-8 form to the Windows-1252 form is a change of key.
TEST(Rekey, TheSameKeyIsTheOneThatOpenedTheContainer) {
  TempDir dir;
  const Bytes plain = pattern251(20'000);
  const std::string text = "Schl\xC3\xBCssel", windows = "Schl\xFCssel";
  struct Case {
    const char* name;
    std::string made_under;  // key bytes
    bool new_key_is_text;
    std::string new_key;
    std::int32_t result;
    quarnel::KeyForm opened_by;
  };
  const Case cases[] = {
      {"made under the Windows-1252 form, the same text again", windows, true, text, quarnel::SameKey,
       quarnel::KeyForm::Key},
      {"made under the UTF-8 form, those bytes again", text, false, text, quarnel::SameKey,
       quarnel::KeyForm::Second},
      {"made under the UTF-8 form, the text's Windows-1252 form", text, true, text, quarnel::Ok,
       quarnel::KeyForm::Second},
      {"a key of other bytes whose filling is the same", "ab", false, "abab", quarnel::SameKey,
       quarnel::KeyForm::Key},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TQuarnel maker;
    maker.Key(k.made_under);
    Bytes c;
    ASSERT_EQ(maker.EncryptBytes(plain.data(), plain.size(), c, "p", 0, 40'000), quarnel::Ok);
    write_file(dir.path("c.qrn"), c);
    TQuarnel q;
    if (k.new_key_is_text) {
      q.KeyFromText(k.new_key);
    } else {
      q.Key(k.new_key);
    }
    const std::string old_text = k.made_under == "ab" ? "ab" : text;
    EXPECT_EQ(q.RekeyFile(dir.path("c.qrn"), dir.path("c.qrn"), old_text), k.result);
    EXPECT_EQ(q.MatchedKeyForm(), k.opened_by);
    if (k.result == quarnel::Ok) {
      TQuarnel check;
      check.Key(windows);
      Bytes back;
      const Bytes now = read_file(dir.path("c.qrn"));
      EXPECT_EQ(check.DecryptBytes(now.data(), now.size(), back), quarnel::Ok);
      EXPECT_EQ(back, plain);
    } else {
      EXPECT_EQ(read_file(dir.path("c.qrn")), c);
    }
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"c.qrn"});
  }
}

// Whatever fails, the old container and any file that has the output's
// name are as they were, and nothing is left beside them.
TEST(Rekey, AFailureChangesNothing) {
  TempDir dir;
  const Bytes plain = pattern251(200'000);
  const Bytes other = text_bytes("another file");
  for (const bool chained : {true, false}) {
    TQuarnel maker;
    maker.KeyFromText("old key");
    maker.BufferSize(1024);
    maker.CBCMode(chained);
    Bytes c;
    ASSERT_EQ(maker.EncryptBytes(plain.data(), plain.size(), c, "p", 0, 40'000), quarnel::Ok);
    Bytes bad_checksum = c, bad_length = c, cut = c;
    bad_checksum.back() ^= 1;
    const auto record = static_cast<std::size_t>(quarnel::writer_record_offset(1, 1024, 100 * 1024));
    bad_length[record + 3] = 0x40;
    cut.resize(c.size() / 2);
    struct Case {
      const char* name;
      Bytes container;
      std::string old_key;
      std::string output;  // "" for in place
      bool replace;
      std::int32_t result;
    };
    const Case cases[] = {
        {"wrong old key", c, "third key", "", true, quarnel::WrongKey},
        {"a checksum", bad_checksum, "old key", "", true, quarnel::CipherChecksumMismatch},
        {"chunk length in the middle", bad_length, "old key", "", true, quarnel::ChunkLengthOutOfRange},
        {"cut short", cut, "old key", "", true, quarnel::RecordCutShort},
        {"not a container", other, "old key", "", true, quarnel::NotAContainer},
        {"an output that exists, not replaced", c, "old key", "other", false, quarnel::OutputExists},
        {"damage, beside a file it would replace", bad_checksum, "old key", "other", true,
         quarnel::CipherChecksumMismatch},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (chained ? ", chained" : ", plain"));
      write_file(dir.path("c.qrn"), k.container);
      write_file(dir.path("other"), other);
      const auto listing = dir.listing();
      TQuarnel q;
      q.KeyFromText("new key");
      q.ThreadCount(chained ? 1 : 4);
      q.ReplaceExisting(k.replace);
      const std::string out = k.output.empty() ? dir.path("c.qrn") : dir.path(k.output);
      EXPECT_EQ(q.RekeyFile(dir.path("c.qrn"), out, k.old_key), k.result);
      EXPECT_EQ(q.OutputFileName(), "");
      EXPECT_EQ(read_file(dir.path("c.qrn")), k.container);
      EXPECT_EQ(read_file(dir.path("other")), other);
      EXPECT_EQ(dir.listing(), listing);
    }
  }
}

// Stopped midway, from the progress of the new container: nothing changed.
TEST(Rekey, StoppedMidwayChangesNothing) {
  TempDir dir;
  const Bytes plain = pattern251(4'000'000);
  TQuarnel maker;
  maker.KeyFromText("old key");
  maker.BufferSize(1024);
  Bytes c;
  ASSERT_EQ(maker.EncryptBytes(plain.data(), plain.size(), c, "p", 0, 40'000), quarnel::Ok);
  write_file(dir.path("c.qrn"), c);
  TQuarnel q;
  struct StopHalfway : TByteProgress {
    TQuarnel& q;
    explicit StopHalfway(TQuarnel& q) : q(q) {}
    void PlainBytes(std::int64_t done, std::int64_t total) override {
      if (done * 2 >= total) q.Stop();
    }
  } stop{q};
  q.KeyFromText("new key");
  q.ThreadCount(2);
  q.ByteProgress(&stop);
  EXPECT_EQ(q.RekeyFile(dir.path("c.qrn"), dir.path("c.qrn"), "old key"), quarnel::Stopped);
  EXPECT_EQ(read_file(dir.path("c.qrn")), c);
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"c.qrn"});
}

// A new container that waits for PlaceOutputs leaves the old one in place
// until the pass names it.
TEST(Rekey, WaitsForThePlacementPass) {
  TempDir dir;
  const Bytes plain = pattern251(70'000);
  write_file(dir.path("c.qrn"), container_with_zero_in_its_name(plain, "old key", true, 8192));
  const Bytes old = read_file(dir.path("c.qrn"));
  TQuarnel q;
  q.KeyFromText("new key");
  q.DeferPlacement(true);
  ASSERT_EQ(q.RekeyFile(dir.path("c.qrn"), dir.path("c.qrn"), "old key"), quarnel::Ok);
  EXPECT_EQ(q.WaitingOutputs(), 1);
  EXPECT_EQ(read_file(dir.path("c.qrn")), old);
  const auto placed = q.PlaceOutputs();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].Result, quarnel::Ok);
  EXPECT_EQ(decrypted(dir.path("c.qrn"), "new key"), plain);
}

#ifndef _WIN32
// The new container has the old file's permission bits as they are (the
// umask takes nothing from them) and its modification time when asked;
// a read-only one is replaced in its place only when allowed, and stays
// read-only.
TEST(Rekey, KeepsTheFilesBitsAndTime) {
  TempDir dir;
  const Bytes plain = pattern251(30'000);
  write_file(dir.path("c.qrn"), container_with_zero_in_its_name(plain, "old key", false, 4096));
  ASSERT_EQ(::chmod(dir.path("c.qrn").c_str(), 0646), 0);
  const struct timespec times[2] = {{1'400'000'000, 5}, {1'400'000'000, 987'654'321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path("c.qrn").c_str(), times, 0), 0);
  TQuarnel q;
  q.KeyFromText("new key");
  q.KeepModificationTime(true);
  const mode_t mask = ::umask(077);
  const std::int32_t r = q.RekeyFile(dir.path("c.qrn"), dir.path("c.qrn"), "old key");
  ::umask(mask);
  ASSERT_EQ(r, quarnel::Ok);
  struct stat st {};
  ASSERT_EQ(::stat(dir.path("c.qrn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0646u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'400'000'000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 987'654'321);

  ASSERT_EQ(::chmod(dir.path("c.qrn").c_str(), 0444), 0);
  const Bytes rekeyed = read_file(dir.path("c.qrn"));
  TQuarnel back;
  back.KeyFromText("old key");
  EXPECT_EQ(back.RekeyFile(dir.path("c.qrn"), dir.path("c.qrn"), "new key"), quarnel::CannotCreateOutput);
  EXPECT_EQ(read_file(dir.path("c.qrn")), rekeyed);
  EXPECT_EQ(back.RekeyFile(dir.path("c.qrn"), dir.path("c.qrn"), "new key", quarnel::RekeyReadOnlyToo),
            quarnel::Ok);
  ASSERT_EQ(::stat(dir.path("c.qrn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(decrypted(dir.path("c.qrn"), "old key"), plain);
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"c.qrn"});
}
#endif

// A plain-mode container whose records keep their places is enciphered
// again in place, batch by batch; the plain ring, the general way, must
// give the same bytes, and both what an encryption of the same plain bytes
// under the new key gives. The sizes take in an empty file, a lone short
// record (its pad bytes from the new key check, or past it from zeros), a
// short record alone in the batch after a full one, and batches spread
// over threads; a flipped byte fails alike both ways and changes nothing.
TEST(Rekey, RecordsInPlaceMatchTheRingByteForByte) {
  TempDir dir;
  struct Case {
    std::int32_t size, buffer_size;
    std::ptrdiff_t flipped = -1;  // from the end of the container, -1 for none
    std::int32_t result = quarnel::Ok;
  };
  const Case cases[] = {
      {0, 1024},
      {3, 1024},
      {13, 1024},
      {1024, 1024},
      {1025, 1024},
      {128 * 1024 + 5, 1024},
      {129 * 1024, 1024},
      {300 * 8192 + 7, 8192},
      {2 * 65536 + 1000, 65536},
      {300 * 8192 + 7, 8192, 30, quarnel::CipherChecksumMismatch},
      {1025, 1024, 6, quarnel::PlainChecksumMismatch},
  };
  for (const Case& k : cases) {
    for (const std::int32_t threads : {1, 4}) {
      SCOPED_TRACE("size " + std::to_string(k.size) + ", buffer " + std::to_string(k.buffer_size) +
                   ", threads " + std::to_string(threads) + ", flipped " + std::to_string(k.flipped));
      const Bytes plain = pattern251(static_cast<std::size_t>(k.size));
      TQuarnel maker;
      maker.KeyFromText("old key");
      maker.CBCMode(false);
      maker.BufferSize(k.buffer_size);
      Bytes old;
      ASSERT_EQ(maker.EncryptBytes(plain.data(), plain.size(), old, "p", quarnel::AttrArchive, 40'000.5),
                quarnel::Ok);
      if (k.flipped >= 0) old[old.size() - 1 - static_cast<std::size_t>(k.flipped)] ^= 0x10;
      write_file(dir.path("c.qrn"), old);
      Bytes made[2];
      for (const bool ring : {false, true}) {
        TQuarnel q;
        q.KeyFromText("new key");
        q.ThreadCount(threads);
        QuarnelInspector::rekey_through_ring(q, ring);
        const std::string out = dir.path(ring ? "ring.qrn" : "in_place.qrn");
        ASSERT_EQ(q.RekeyFile(dir.path("c.qrn"), out, "old key"), k.result);
        EXPECT_EQ(QuarnelInspector::rekeyed_in_place(q), !ring);
        if (k.result == quarnel::Ok) made[ring] = read_file(out);
      }
      EXPECT_EQ(read_file(dir.path("c.qrn")), old);
      if (k.result != quarnel::Ok) {
        EXPECT_EQ(dir.listing(), std::vector<std::string>{"c.qrn"});
        continue;
      }
      EXPECT_EQ(made[0], made[1]);
      TQuarnel twin;
      twin.KeyFromText("new key");
      twin.CBCMode(false);
      twin.BufferSize(k.buffer_size);
      Bytes expected;
      ASSERT_EQ(twin.EncryptBytes(plain.data(), plain.size(), expected, "p", quarnel::AttrArchive, 40'000.5),
                quarnel::Ok);
      EXPECT_EQ(made[0], expected);
      EXPECT_EQ(decrypted(dir.path("in_place.qrn"), "new key"), plain);
      std::remove(dir.path("in_place.qrn").c_str());
      std::remove(dir.path("ring.qrn").c_str());
    }
  }
}

// Records another writer laid out (chunks shorter than the buffer size)
// do not keep their places: they go through the ring, to this writer's layout.
TEST(Rekey, OtherChunkLengthsGoThroughTheRing) {
  TempDir dir;
  const Bytes plain = pattern251(5000);
  TQuarnel maker;
  maker.KeyFromText("old key");
  maker.CBCMode(false);
  maker.BufferSize(1024);
  Bytes c;
  ASSERT_EQ(maker.EncryptBytes(plain.data(), plain.size(), c, "p", 0, 40'000), quarnel::Ok);
  // The header's buffer size field, read by a reader as any multiple of 8,
  // now says 2048: records of 1024 bytes are shorter chunks than that.
  const std::size_t field = quarnel::kHeaderFixedLength + 1 - 4;
  c[field] = 0x00;
  c[field + 1] = 0x08;
  write_file(dir.path("c.qrn"), c);
  TQuarnel q;
  q.KeyFromText("new key");
  ASSERT_EQ(q.RekeyFile(dir.path("c.qrn"), dir.path("d.qrn"), "old key"), quarnel::Ok);
  EXPECT_FALSE(QuarnelInspector::rekeyed_in_place(q));
  EXPECT_EQ(decrypted(dir.path("d.qrn"), "new key"), plain);
}
