// Which form of a typed key opened a container, and what the tool says of
// it: a key typed as text has, besides the key rule's bytes, the UTF-8
// form that earlier versions of the tool took; a container that opened
// only with that gets a note, so that its owner knows.
#pragma once

#include <quarnel/key_text.h>

#include <string>

namespace quarnel::cli {

enum class OpeningForm {
  None,  // no key check matched, or none was read
  Key,   // the key as set: the key rule's bytes of a text, or a key file's bytes
  Utf8,  // the UTF-8 form of a text whose rule chose Windows-1252
};

// The form a decryption matched (TQuarnel::MatchedKeyForm).
OpeningForm opening_form(KeyForm matched);

// The word --json gives for it: "key", "utf-8"; nullptr for none.
const char* key_form_word(OpeningForm form);

// The note for the container `file` when it opened only with a form other
// than the key rule's; nothing otherwise. -q leaves it out.
void note_key_form(const std::string& file, OpeningForm form);

}  // namespace quarnel::cli
