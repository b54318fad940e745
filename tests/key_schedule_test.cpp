#include "cipher/key_schedule.h"

#include <gtest/gtest.h>
#include <quarnel/quarnel.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "testkit/inspector.h"

using namespace quarnel;

namespace {

bool same_state(const TQuarnel& a, const TQuarnel& b) {
  return std::memcmp(&QuarnelInspector::state(a), &QuarnelInspector::state(b), sizeof(cipher::CipherState)) ==
         0;
}

std::string repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

std::string keyed_output(const std::string& key) {
  TQuarnel q;
  q.Key(key);
  std::string data(24, 'x');
  q.EncryptBlock(data.data(), static_cast<std::int32_t>(data.size()));
  return data;
}

}  // namespace

TEST(KeySchedule, KeyTextsWithEqualFillingsGiveEqualStates) {
  const std::string k56 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRST";
  ASSERT_EQ(k56.size(), 56u);
  struct Case {
    const char* name;
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"57 characters act as their first 56", k56 + "!", k56, true},
      {"100 characters act as their first 56", k56 + std::string(44, 'z'), k56, true},
      {"a text repeated twice", "abc", "abcabc", true},
      {"a text repeated to exactly 56 characters", "abcdefg", repeat("abcdefg", 8), true},
      {"a length that does not divide 56, repeated", "abcde", "abcdeabcde", true},
      {"a partial repetition differs", "abc", "abca", false},
      {"one character fills 56 copies", "q", std::string(56, 'q'), true},
      {"case matters", "hopskip", "HopSkIp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQuarnel a, b;
    a.Key(c.a);
    b.Key(c.b);
    EXPECT_EQ(same_state(a, b), c.same);
    EXPECT_EQ(keyed_output(c.a) == keyed_output(c.b), c.same);
    EXPECT_EQ(a.WeakKey(), b.WeakKey());
  }
}

TEST(KeySchedule, LongKeyReadsBackCut) {
  TQuarnel q;
  const std::string long_key(80, 'k');
  q.Key(long_key);
  EXPECT_EQ(q.Key(), std::string(56, 'k'));
}

// For a length that does not divide 56 the key cycle restarts at byte 56:
// P[14] takes characters 0..3, where a continuing cycle would take 1..4.
TEST(KeySchedule, FillingIsCutAt56Bytes) {
  const cipher::TQuarnelKey key = cipher::fill_key("abcde");
  EXPECT_EQ(key.b[0], 'a');
  EXPECT_EQ(key.b[54], 'e');  // 54 mod 5 = 4
  EXPECT_EQ(key.b[55], 'a');
  EXPECT_EQ(key.l(0), 0x64636261u);  // "abcd", first byte least significant

  // The P-array as the key mixing leaves it, seen at the first
  // encipherment of the refill, before anything is written back.
  cipher::CipherState initial;
  cipher::initialise_boxes(initial);
  cipher::CipherState s = initial;
  std::array<std::uint32_t, 18> mixed{};
  bool first = true;
  cipher::mix_key_and_refill(s, key, [&](std::uint32_t&, std::uint32_t&, const cipher::CipherState& now) {
    if (first) std::copy(std::begin(now.FPBox), std::end(now.FPBox), mixed.begin());
    first = false;
  });
  EXPECT_EQ(mixed[0] ^ initial.FPBox[0], 0x64636261u);    // "abcd"
  EXPECT_EQ(mixed[13] ^ initial.FPBox[13], 0x61656463u);  // bytes 52..55, "cdea"
  EXPECT_EQ(mixed[14] ^ initial.FPBox[14], 0x64636261u) << "a continuing cycle gives \"bcde\"";
  EXPECT_EQ(mixed[17] ^ initial.FPBox[17], 0x61656463u);  // bytes 12..15 again
}

TEST(KeySchedule, ZeroAndHighBytesAreOrdinaryKeyBytes) {
  const std::string with_zero("ab\0cd", 5);
  const std::string with_high =
      "ab\xff\x80"
      "cd";
  TQuarnel a, b, c;
  a.Key(with_zero);
  b.Key("abcd");
  c.Key(with_high);
  EXPECT_EQ(a.Key().size(), 5u);
  EXPECT_FALSE(same_state(a, b));
  EXPECT_FALSE(same_state(c, b));
  EXPECT_EQ(QuarnelInspector::key(a).b[2], 0);
  EXPECT_EQ(QuarnelInspector::key(c).b[2], 0xFF);
}

TEST(KeySchedule, RekeyingLeavesNoTrace) {
  TQuarnel once, thrice;
  once.Key("alpha");
  thrice.Key("alpha");
  thrice.Key("beta");
  std::string junk(64, 'j');
  thrice.EncryptBlock(junk.data(), 64);
  thrice.Key("alpha");
  EXPECT_TRUE(same_state(once, thrice));
}

// An empty key is the 56 zero bytes of the key "\0", and it reads back empty.
TEST(KeySchedule, EmptyKeyIsDeterministicAndSymmetric) {
  TQuarnel empty, zero;
  empty.Key("");
  zero.Key(std::string(1, '\0'));
  EXPECT_EQ(empty.Key(), "");
  EXPECT_TRUE(same_state(empty, zero));
  std::string data = "sixteen bytes!!!";
  empty.EncryptBlock(data.data(), 16);
  EXPECT_NE(data, "sixteen bytes!!!");
  TQuarnel other;
  other.Key("");
  other.DecryptBlock(data.data(), 16);
  EXPECT_EQ(data, "sixteen bytes!!!");
}

// The hash-table test must give the pairwise definition's verdict, for repeats
// at the very ends, inside one box and across boxes.
TEST(WeakKey, FastVerdictEqualsPairwiseDefinition) {
  cipher::CipherState base;
  cipher::initialise_boxes(base);
  struct Repeat {
    const char* name;
    int i, j;
  };
  const Repeat repeats[] = {
      {"none", -1, -1},
      {"first entry of box 1", 0, 17},
      {"last entry of box 4", 900, 1023},
      {"first and last", 0, 1023},
      {"inside box 2", 300, 301},
      {"across boxes 1 and 3", 5, 600},
  };
  for (const Repeat& r : repeats) {
    SCOPED_TRACE(r.name);
    cipher::CipherState s = base;
    if (r.i >= 0) s.FSBox[r.j] = s.FSBox[r.i];
    const bool expected = r.i >= 0;
    EXPECT_EQ(cipher::has_repeated_box_entry_pairwise(s.FSBox), expected);
    EXPECT_EQ(cipher::has_repeated_box_entry(s.FSBox), expected);
  }
  cipher::CipherState distinct_with_zero = base;
  for (int i = 0; i < 1024; ++i) distinct_with_zero.FSBox[i] = static_cast<std::uint32_t>(i);
  EXPECT_FALSE(cipher::has_repeated_box_entry(distinct_with_zero.FSBox));
}

TEST(WeakKey, VerdictMatchesPairwiseOnRealKeys) {
  Rng rng(3);
  for (int k = 0; k < 100; ++k) {
    TQuarnel q;
    q.Key(std::to_string(rng()));
    ASSERT_EQ(q.WeakKey(), cipher::has_repeated_box_entry_pairwise(QuarnelInspector::state(q).FSBox))
        << q.Key();
  }
  // Two of 1024 random words agree about once in 8,000 keys: search for one
  // and have the definition confirm it.
  TQuarnel q;
  std::string weak;
  for (int k = 0; k < 200000 && weak.empty(); ++k) {
    q.Key("key " + std::to_string(k));
    if (q.WeakKey()) weak = q.Key();
  }
  ASSERT_FALSE(weak.empty()) << "no weak key among 200,000";
  EXPECT_TRUE(cipher::has_repeated_box_entry_pairwise(QuarnelInspector::state(q).FSBox)) << weak;
}

TEST(WeakKey, ReadingChangesNothing) {
  TQuarnel q;
  const cipher::CipherState before = QuarnelInspector::state(q);
  (void)q.WeakKey();
  EXPECT_EQ(std::memcmp(&before, &QuarnelInspector::state(q), sizeof before), 0);
}
