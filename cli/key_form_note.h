// Which form of a typed key opened a container, and what the tool says of
// it: a key typed as text has, besides the key rule's bytes, the UTF-8
// form that earlier versions of the tool took (and, typed at a Windows
// console, the console's code-page bytes: ConsoleKeyForm); a container
// that opened only with one of those gets a note, so that its owner knows.
#pragma once

#include <quarnel/key_text.h>

#include <string>

namespace quarnel::cli {

enum class OpeningForm {
  None,             // no key check matched, or none was read
  Key,              // the key as set: the key rule's bytes of a text, or a key file's bytes
  Utf8,             // the UTF-8 form of a text whose rule chose Windows-1252
  ConsoleCodePage,  // the console code-page bytes of a text typed at a Windows console
};

// The form a decryption matched (TQuarnel::MatchedKeyForm), when it ran
// under the key's console code-page bytes if `console`.
OpeningForm opening_form(KeyForm matched, bool console);

// The word --json gives for it: "key", "utf-8", "console_code_page";
// nullptr for none.
const char* key_form_word(OpeningForm form);

// The note for the container `file` when it opened only with a form other
// than the key rule's; nothing otherwise. -q leaves it out.
void note_key_form(const std::string& file, OpeningForm form);

}  // namespace quarnel::cli
