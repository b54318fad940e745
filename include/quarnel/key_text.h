// Key text: how a key typed as text becomes the key bytes the cipher takes.
//
// The cipher takes key bytes (TQuarnel::Key, quarnel_set_key), of which
// the first 56 are used. A person types text, and the programs that made
// containers turned it into bytes in two ways: Windows programs through the
// Windows-1252 code page ("Schlüssel" as 53 63 68 6C FC 73 73 65 6C), POSIX
// programs as UTF-8 (ü as C3 BC). One rule turns a text into key bytes on
// every system, so that a key typed anywhere opens what it made anywhere:
// - a text that is not valid UTF-8 (a binary key file, an environment
//   value in another encoding) is taken as its bytes, cut to 56;
// - otherwise it is taken in the fixed Windows-1252 table (never the
//   system's code page, never a best fit) when every character of it has a
//   byte there and those bytes, cut to 56, are not themselves valid UTF-8;
// - otherwise as UTF-8, cut to 56 bytes.
// An ASCII text is the same in both forms. The choice is made on the bytes
// cut to 56 that the cipher takes, so a Windows-1252 key is never valid
// UTF-8, and no two texts whose forms fit 56 bytes give the same key bytes
// ("Ω", CE A9 in UTF-8, and "Î©", whose Windows-1252 bytes CE A9 are valid
// UTF-8 and so is taken as C3 8E C2 A9).
//
// Where the rule chose Windows-1252, the text's UTF-8 form is its second
// form, what POSIX tools took until now: a decryption tries the key check
// of both (TQuarnel::KeyFromText). Encryption always uses the first.
#pragma once

#include <quarnel/export.h>

#include <cstdint>
#include <string>

namespace quarnel {

// The key bytes of a text, and its second form.
struct KeyTextForms {
  std::string key;     // at most 56 bytes
  std::string second;  // the UTF-8 form, cut to 56, when `key` is the Windows-1252 one; else ""
};

// The rule above for `text` (UTF-8, or bytes that are not). The caller
// wipes both forms when it is done with them (quarnel::wipe).
[[nodiscard]] QUARNEL_API KeyTextForms key_text_forms(const std::string& text);

// Which form of a key opened a container (TQuarnel::MatchedKeyForm).
enum class KeyForm : std::int32_t {
  None = 0,    // no key check matched, or none was read
  Key = 1,     // the key bytes as set (Key, or the rule's form of a text)
  Second = 2,  // the UTF-8 form of a text whose rule chose Windows-1252
};

}  // namespace quarnel
