// The fuzz target's checks over its seed corpus and every saved regression
// input, in the ordinary test builds (and so under the sanitizers in CI).
#include <gtest/gtest.h>
#include <quarnel/result.h>

#include "file_fixtures.h"
#include "testkit/fuzz_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> inputs_in(const char* folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(QUARNEL_SOURCE_DIR) / folder))
    if (e.is_regular_file() && e.path().filename() != "README") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// The seeds are real containers under the fuzzing key (one under another key),
// so the fuzzer starts past the key check.
TEST(FuzzReplay, SeedsAreRealContainers) {
  TempDir dir;
  const auto seeds = inputs_in("fuzz/corpus");
  ASSERT_FALSE(seeds.empty());
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.string());
    TQuarnel q;
    q.Key(quarnel::testkit::kKey);
    const bool other_key = seed.filename() == "other-key.qrn";
    EXPECT_EQ(q.DecryptFile(seed.string(), dir.path("out")), other_key ? quarnel::WrongKey : quarnel::Ok);
    std::filesystem::remove(dir.path("out"));
  }
}

TEST(FuzzReplay, EveryInputKeepsTheReaderSound) {
  for (const char* folder : {"fuzz/corpus", "fuzz/regressions"}) {
    for (const auto& input : inputs_in(folder)) {
      SCOPED_TRACE(input.string());
      const Bytes b = read_file(input.string());
      EXPECT_EQ(LLVMFuzzerTestOneInput(b.data(), b.size()), 0);
    }
  }
}

// The dictionary's key check is the one of the fuzzing key, so that mutated
// inputs that take it pass the key check.
TEST(FuzzReplay, DictionaryHoldsTheKeyCheckOfTheFuzzingKey) {
  const Bytes dict = read_file((std::filesystem::path(QUARNEL_SOURCE_DIR) / "fuzz/container.dict").string());
  const std::string text(dict.begin(), dict.end());
  const std::string field = "\nkey_check=\"";
  const auto at = text.find(field);
  ASSERT_NE(at, std::string::npos);
  TQuarnel q;
  q.Key(quarnel::testkit::kKey);
  std::uint8_t check[8] = {'H', 'V', 'Q', 'R', '3', '0', '0', '0'};
  q.EncryptBlock(check, 8);
  std::string expected;
  for (std::uint8_t b : check) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    expected += hex;
  }
  EXPECT_EQ(text.substr(at + field.size(), expected.size() + 1), expected + "\"");
}
