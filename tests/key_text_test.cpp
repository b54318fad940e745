#include <gtest/gtest.h>
#include <quarnel/key_text.h>
#include <quarnel/quarnel.h>

#include <map>
#include <string>
#include <vector>

#include "file_fixtures.h"

using namespace quarnel;

namespace {

// Bytes written as hex pairs, for readable expectations.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

TEST(KeyText, TheRuleChoosesWindows1252OnlyWhereItCannotBeReadAsUtf8) {
  struct Case {
    const char* text;  // UTF-8
    const char* key;
    const char* second;
  };
  const Case cases[] = {
      // Latin letters: their Windows-1252 bytes, and the UTF-8 the tool took until now.
      {"Schl\xC3\xBCssel", "53 63 68 6C FC 73 73 65 6C", "53 63 68 6C C3 BC 73 73 65 6C"},
      // 0x80 to 0x9F: the code page's own characters, not Latin-1's controls.
      {"\xE2\x82\xACuro", "80 75 72 6F", "E2 82 AC 75 72 6F"},
      // No Windows-1252 byte for Omega: UTF-8, and nothing else opens.
      {"\xCE\xA9", "CE A9", ""},
      // Windows-1252 bytes CE A9 would read as Omega in UTF-8: UTF-8 again.
      {"\xC3\x8E\xC2\xA9", "C3 8E C2 A9", ""},
      // One character without a byte decides for the whole text.
      {"\xC3\xA9\xCE\xA9", "C3 A9 CE A9", ""},
      // ASCII is the same in both forms.
      {"hopskip", "68 6F 70 73 6B 69 70", ""},
      {"", "", ""},
      // A character of an unassigned Windows-1252 byte has no byte there.
      {"\xC2\x81", "C2 81", ""},
  };
  for (const Case& c : cases) {
    const auto forms = key_text_forms(c.text);
    EXPECT_EQ(hex(forms.key), c.key) << c.text;
    EXPECT_EQ(hex(forms.second), c.second) << c.text;
  }
}

TEST(KeyText, BytesThatAreNotUtf8AreTakenAsTheyStand) {
  // A Latin-1 key file's "é" and a binary key with a zero byte.
  for (const std::string& bytes : {std::string("caf\xE9"), std::string("\xFF\x00\x80", 3)}) {
    const auto forms = key_text_forms(bytes);
    EXPECT_EQ(forms.key, bytes);
    EXPECT_EQ(forms.second, "");
  }
}

TEST(KeyText, TheChoiceIsMadeOnTheFirst56Bytes) {
  // 28 "Ã©" are 56 Windows-1252 bytes that read as UTF-8 (28 "é"): the
  // rule takes UTF-8 even though the whole text's bytes would not read so,
  // or this key would be that of a text of 28 "é" typed on POSIX.
  std::string text;
  for (int i = 0; i < 28; ++i) text += "\xC3\x83\xC2\xA9";
  text += "\xC3\x83";  // a 57th character: alone, C3 is not UTF-8
  const auto forms = key_text_forms(text);
  EXPECT_EQ(forms.key, text.substr(0, 56));
  EXPECT_EQ(forms.second, "");

  // 60 "é": 56 bytes E9, and a second form of 28 "é" in UTF-8.
  std::string long_latin;
  for (int i = 0; i < 60; ++i) long_latin += "\xC3\xA9";
  const auto latin = key_text_forms(long_latin);
  EXPECT_EQ(latin.key, std::string(56, '\xE9'));
  EXPECT_EQ(latin.second, long_latin.substr(0, 56));

  // A character without a byte after the 56th is not among the key's
  // characters, so it decides nothing.
  const auto beyond = key_text_forms(long_latin.substr(0, 112) + "\xCE\xA9");
  EXPECT_EQ(beyond.key, std::string(56, '\xE9'));
}

TEST(KeyText, NoTwoShortTextsGiveTheSameKey) {
  // Every text of up to three characters from an alphabet that mixes ASCII,
  // Latin letters, their UTF-8 bytes read as Windows-1252, the code page's
  // own characters and characters it lacks.
  const std::string alphabet[] = {"a",        "\xC3\xA9",     "\xC3\x83", "\xC2\xA9",     "\xC3\x8E",
                                  "\xCE\xA9", "\xE2\x82\xAC", "\xC2\x82", "\xE2\x80\x9A", "\xC2\xBC"};
  std::vector<std::string> texts{""};
  for (std::size_t from = 0, length = 0; length < 3; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (const std::string& c : alphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  std::map<std::string, std::string> text_of_key;
  for (const std::string& text : texts) {
    const auto [it, fresh] = text_of_key.emplace(key_text_forms(text).key, text);
    EXPECT_TRUE(fresh) << "\"" << text << "\" and \"" << it->second << "\" give the key " << hex(it->first);
  }
}

namespace {

const Bytes kPlain = pattern251(20'000);

Bytes container_under(const std::string& key_bytes) {
  TQuarnel q;
  q.Key(key_bytes);
  q.BufferSize(4096);
  Bytes container;
  EXPECT_EQ(q.EncryptBytes(kPlain.data(), kPlain.size(), container, "p", 0, kDate), Ok);
  return container;
}

}  // namespace

// The containers a text key has made so far: the window's and Windows
// programs' (Windows-1252 bytes), POSIX tools' (UTF-8), and what each
// form of the component opens of them.
TEST(KeyText, ATextKeyOpensWhatEitherOfItsFormsMade) {
  const std::string text = "Schl\xC3\xBCssel";
  const Bytes windows = container_under("Schl\xFCssel");
  const Bytes posix = container_under(text);
  const Bytes other = container_under("Schlussel");
  struct Case {
    const char* name;
    const Bytes& container;
    std::int32_t result;
    KeyForm matched;
  };
  const Case cases[] = {
      {"Windows-1252", windows, Ok, KeyForm::Key},
      {"UTF-8", posix, Ok, KeyForm::Second},
      {"another key", other, WrongKey, KeyForm::None},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQuarnel q;
    q.KeyFromText(text);
    EXPECT_EQ(q.Key(), "Schl\xFCssel");
    Bytes plain;
    EXPECT_EQ(q.DecryptBytes(c.container.data(), c.container.size(), plain), c.result);
    EXPECT_EQ(q.MatchedKeyForm(), c.matched);
    EXPECT_EQ(plain, c.result == Ok ? kPlain : Bytes{});
    // The file form, with nothing left behind by a wrong key.
    const Decrypted d = decrypt_file(q, dir, c.container);
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.exists, c.result == Ok);
    EXPECT_EQ(q.MatchedKeyForm(), c.matched);
    // Whatever opened it, the key is its rule's form again afterwards: what
    // it encrypts now is what the Windows-1252 bytes make.
    q.BufferSize(4096);
    EXPECT_EQ(q.EncryptBytes(kPlain.data(), kPlain.size(), plain, "p", 0, kDate), Ok);
    EXPECT_EQ(plain, windows);
  }
}

TEST(KeyText, OnlyATextWhoseRuleChoseWindows1252HasASecondForm) {
  // "Ω" is UTF-8 under the rule: its one form opens the UTF-8 container,
  // and nothing makes "Î©" (whose Windows-1252 bytes are Ω's UTF-8) open
  // it but those same bytes.
  const Bytes omega = container_under("\xCE\xA9");
  for (const char* text : {"\xCE\xA9", "\xC3\x8E\xC2\xA9"}) {
    TQuarnel q;
    q.KeyFromText(text);
    Bytes plain;
    EXPECT_EQ(q.DecryptBytes(omega.data(), omega.size(), plain), text[0] == '\xCE' ? Ok : WrongKey) << text;
  }
  // A byte key drops the second form: a UTF-8 container no longer opens.
  const Bytes posix = container_under("Schl\xC3\xBCssel");
  TQuarnel q;
  q.KeyFromText("Schl\xC3\xBCssel");
  q.Key("Schl\xFCssel");
  Bytes plain;
  EXPECT_EQ(q.DecryptBytes(posix.data(), posix.size(), plain), WrongKey);
}
