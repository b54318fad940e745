// The library against known answers that an independent model of the cipher
// and the container wrote into tests/data (tools/golden/make_golden.py). The
// other tests take the keyed state from the library itself, so a fault in the
// key schedule that the library and such a model share shows only here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_fixtures.h"
#include "platform/clock.h"
#include "platform/file_services.h"
#include "testkit/inspector.h"

namespace {

using Row = std::vector<std::string>;

std::string data_path(const std::string& name) {
  return std::string(QUARNEL_TEST_DATA_DIR) + "/" + name;
}

// The rows of a golden file: fields apart by blanks, "#" starts a comment
// line. A row with another number of fields is a broken file.
std::vector<Row> rows_of(const std::string& name, std::size_t fields) {
  std::ifstream f(data_path(name));
  if (!f) ADD_FAILURE() << "cannot read " << data_path(name);
  std::vector<Row> rows;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    Row row;
    for (std::string field; in >> field;) row.push_back(field);
    if (row.size() != fields) {
      ADD_FAILURE() << name << ": " << row.size() << " fields, not " << fields << ", in: " << line;
      continue;
    }
    rows.push_back(row);
  }
  return rows;
}

// Hex fields; "-" is none.
Bytes hex_bytes(const std::string& h) {
  if (h == "-") return {};
  Bytes out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return out;
}
std::string hex_text(const std::string& h) {
  const Bytes b = hex_bytes(h);
  return std::string(b.begin(), b.end());
}
std::uint32_t hex32(const std::string& h) {
  return static_cast<std::uint32_t>(std::stoul(h, nullptr, 16));
}
std::uint64_t hex64(const std::string& h) {
  return std::stoull(h, nullptr, 16);
}
bool none(const std::string& field) {
  return field == "-";
}

// FNV-1a 64, the golden files' digest.
std::uint64_t fnv1a64(const std::uint8_t* p, std::size_t n) {
  std::uint64_t h = 0xCBF29CE484222325u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3u;
  return h;
}

// The state's 1042 words, P-array then boxes, each as 4 little-endian bytes.
std::uint64_t state_digest(const quarnel::cipher::CipherState& s) {
  Bytes words;
  auto put = [&](std::uint32_t w) {
    for (int k = 0; k < 4; ++k) words.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
  };
  for (std::uint32_t w : s.FPBox) put(w);
  for (std::uint32_t w : s.FSBox) put(w);
  return fnv1a64(words.data(), words.size());
}

// Where two byte strings first differ, for a message that names the spot.
std::string first_difference(const Bytes& got, const Bytes& want) {
  if (got == want) return "";
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at " + std::to_string(i);
}

std::uint32_t crc_of(std::int32_t checksum) {
  return static_cast<std::uint32_t>(checksum);
}

// A row of containers/manifest.txt.
struct ContainerRow {
  std::string file, kind, key;
  std::int32_t code;
  std::string plain, name, plain_size, attrs, buffer_size, mode, date, crc_plain, crc_encrypted;
  std::string why;  // what was changed, or what makes the result
};

std::vector<ContainerRow> container_rows() {
  std::vector<ContainerRow> out;
  for (const Row& r : rows_of("containers/manifest.txt", 14))
    out.push_back({r[0], r[1], hex_text(r[2]), std::stoi(r[3]), r[4], r[5], r[6], r[7], r[8], r[9], r[10],
                   r[11], r[12], r[13]});
  return out;
}

}  // namespace

// P[0], P[17], S[0], S[1023] and a digest of all 1042 words for key texts of
// 1, 5, 7, 8, 13, 56 and 60 characters and one with a NUL and bytes above 127.
TEST(GoldenKeySchedule, StateMatchesIndependentModel) {
  const auto rows = rows_of("key-schedule.txt", 8);
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows) {
    SCOPED_TRACE(r[0]);
    const std::string key = hex_text(r[1]);
    TQuarnel q;
    q.Key(key);
    const quarnel::cipher::CipherState& s = QuarnelInspector::state(q);
    EXPECT_EQ(s.FPBox[0], hex32(r[2]));
    EXPECT_EQ(s.FPBox[17], hex32(r[3]));
    EXPECT_EQ(s.FSBox[0], hex32(r[4]));
    EXPECT_EQ(s.FSBox[1023], hex32(r[5]));
    EXPECT_EQ(state_digest(s), hex64(r[6]));
    EXPECT_EQ(q.WeakKey(), r[7] == "1");
    EXPECT_EQ(q.Key(), key.substr(0, 56));
  }
}

// One block in memory mode: the same in both modes, and back again.
TEST(GoldenBlocks, EncipherAndDecipherMatchIndependentModel) {
  const auto rows = rows_of("blocks.txt", 3);
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows) {
    SCOPED_TRACE(r[0] + " " + r[1]);
    const Bytes plain = hex_bytes(r[1]), cipher = hex_bytes(r[2]);
    ASSERT_EQ(plain.size(), 8u);
    for (bool cbc : {true, false}) {
      TQuarnel q;
      q.Key(hex_text(r[0]));
      q.CBCMode(cbc);
      Bytes b = plain;
      q.EncryptBlock(b.data(), 8);
      EXPECT_EQ(b, cipher) << (cbc ? "chained" : "plain");
      q.DecryptBlock(b.data(), 8);
      EXPECT_EQ(b, plain) << (cbc ? "chained" : "plain");
    }
  }
}

// Lengths 0 to 69 in both modes: the output bytes, the unchanged tail and
// both checksums, and decryption back with the same checksums.
TEST(GoldenBuffers, BothModesMatchIndependentModelWithChecksums) {
  const auto rows = rows_of("buffers.txt", 7);
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows) {
    SCOPED_TRACE(r[0] + " " + r[1] + " " + r[2]);
    const Bytes input = hex_bytes(r[3]), output = hex_bytes(r[4]);
    const auto n = static_cast<std::size_t>(std::stoul(r[2]));
    ASSERT_EQ(input.size(), n);
    ASSERT_EQ(output.size(), n);
    TQuarnel q;
    q.Key(hex_text(r[0]));
    q.CBCMode(r[1] == "CBC");
    Bytes b = input;
    q.EncryptBlock(b.data(), static_cast<std::int32_t>(n));
    EXPECT_EQ(b, output);
    EXPECT_EQ(crc_of(q.PlainCRC()), hex32(r[5]));
    EXPECT_EQ(crc_of(q.EncryptedCRC()), hex32(r[6]));
    q.DecryptBlock(b.data(), static_cast<std::int32_t>(n));
    EXPECT_EQ(b, input);
    EXPECT_EQ(crc_of(q.PlainCRC()), hex32(r[5]));
    EXPECT_EQ(crc_of(q.EncryptedCRC()), hex32(r[6]));
  }
}

// Every container of the manifest, sound or damaged: the result code, the
// bytes written out (none for 3, 4 and 5; the damaged bytes for 6 and 7),
// the header fields the component takes over, and both checksums.
TEST(GoldenContainers, DecryptGivesExpectedResultAndBytes) {
  constexpr std::int32_t kBufferSizeBefore = 4096;  // no container here has it
  const auto rows = container_rows();
  ASSERT_FALSE(rows.empty());
  TempDir dir;
  for (const ContainerRow& r : rows) {
    SCOPED_TRACE(r.file + " (" + r.why + ")");
    const std::string in = data_path("containers/" + r.file), out = dir.path("restored");
    TQuarnel q;
    q.Key(r.key);
    q.BufferSize(kBufferSizeBefore);
    q.CBCMode(r.mode != "CBC");
    EXPECT_EQ(q.DecryptFile(in, out), r.code);
    EXPECT_EQ(q.EncryptedFileSize(), static_cast<std::int32_t>(std::filesystem::file_size(in)));
    if (none(r.plain)) {
      EXPECT_TRUE(dir.listing().empty()) << "no output for result " << r.code;
      EXPECT_EQ(q.OutputFileName(), "");
    } else {
      ASSERT_TRUE(std::filesystem::exists(out));
      EXPECT_EQ(q.OutputFileName(), out);
      const Bytes got = read_file(out), want = read_file(data_path("containers/" + r.plain));
      EXPECT_TRUE(got == want) << first_difference(got, want);
    }
    if (!none(r.name)) {
      EXPECT_EQ(q.PlainFileSize(), std::stoi(r.plain_size));
      EXPECT_EQ(QuarnelInspector::file_fields(q).attrs, std::stoi(r.attrs));
      EXPECT_EQ(q.CBCMode(), r.mode == "CBC");
      Bytes date(8);
      quarnel::base::store_double_le(date.data(), q.EncryptionDate());
      EXPECT_EQ(date, hex_bytes(r.date));
      EXPECT_EQ(q.BufferSize(), r.code == 4 ? kBufferSizeBefore : std::stoi(r.buffer_size));
      EXPECT_EQ(q.OriginalFileName(in), hex_text(r.name));
    }
    if (r.code == 3) {
      EXPECT_EQ(q.OriginalFileName(in), "");
    }
    if (!none(r.crc_plain)) {
      EXPECT_EQ(crc_of(q.PlainCRC()), hex32(r.crc_plain));
      EXPECT_EQ(crc_of(q.EncryptedCRC()), hex32(r.crc_encrypted));
    }
    std::filesystem::remove(out);
  }
}

// The sound containers again, now written by the component from their plain
// bytes, stored name, key, mode, buffer size and date: byte for byte the
// model's, pad bytes included, except the attribute field, which holds what
// this platform's attribute query says of the plain file.
TEST(GoldenContainers, EncryptGivesModelBytes) {
  std::size_t sound = 0;
  for (const ContainerRow& r : container_rows()) {
    if (r.kind != "sound") continue;
    ++sound;
    SCOPED_TRACE(r.file);
    TempDir dir;
    InFolder here(dir.path());
    const std::string name = hex_text(r.name);
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    write_file(name, read_file(data_path("containers/" + r.plain)));

    const Bytes date = hex_bytes(r.date);
    ASSERT_EQ(date.size(), 8u);
    quarnel::platform::FixedClock at(quarnel::base::load_double_le(date.data()));
    quarnel::platform::ClockOverride fixed(at);
    TQuarnel q;
    q.Key(r.key);
    q.CBCMode(r.mode == "CBC");
    q.BufferSize(std::stoi(r.buffer_size));
    ASSERT_EQ(q.BufferSize(), std::stoi(r.buffer_size));
    ASSERT_EQ(q.EncryptFile(name, "out.qrn"), 0);

    Bytes got = read_file("out.qrn");
    const Bytes want = read_file(data_path("containers/" + r.file));
    const std::size_t attrs_at = 35 + name.size();
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(field32(got, attrs_at), quarnel::platform::attributes(name));
    set_field32(got, attrs_at, field32(want, attrs_at));
    EXPECT_TRUE(got == want) << first_difference(got, want);
    EXPECT_EQ(crc_of(q.PlainCRC()), hex32(r.crc_plain));
    EXPECT_EQ(crc_of(q.EncryptedCRC()), hex32(r.crc_encrypted));
  }
  EXPECT_GT(sound, 0u);
}

// Each seed of the fuzz corpus under the fuzzing key (and the one made under
// another key, under that key too): the result, the restored bytes and the
// stored name. Every seed has its row, so a new seed cannot go unchecked.
TEST(GoldenFuzzSeeds, DecryptGivesIndependentModelsResults) {
  const auto rows = rows_of("fuzz-seeds.txt", 6);
  ASSERT_FALSE(rows.empty());
  TempDir dir;
  std::vector<std::string> listed;
  for (const Row& r : rows) {
    SCOPED_TRACE(r[0] + " under " + hex_text(r[1]));
    listed.push_back(r[0]);
    const std::string in = std::string(QUARNEL_FUZZ_CORPUS_DIR) + "/" + r[0], out = dir.path("restored");
    TQuarnel q;
    q.Key(hex_text(r[1]));
    EXPECT_EQ(q.DecryptFile(in, out), std::stoi(r[2]));
    if (none(r[3])) {
      EXPECT_FALSE(std::filesystem::exists(out));
    } else {
      const Bytes got = read_file(out);
      EXPECT_EQ(got.size(), std::stoul(r[3]));
      EXPECT_EQ(fnv1a64(got.data(), got.size()), hex64(r[4]));
      EXPECT_EQ(q.OriginalFileName(in), hex_text(r[5]));
    }
    std::filesystem::remove(out);
  }
  for (const auto& e : std::filesystem::directory_iterator(QUARNEL_FUZZ_CORPUS_DIR)) {
    if (e.path().extension() != ".qrn") continue;
    EXPECT_NE(std::find(listed.begin(), listed.end(), e.path().filename().string()), listed.end())
        << e.path().filename() << " has no row in fuzz-seeds.txt";
  }
}
