#include "cli/key_form_note.h"

#include "cli/messages.h"
#include "cli/shown_name.h"

namespace quarnel::cli {

OpeningForm opening_form(KeyForm matched) {
  switch (matched) {
    case KeyForm::Key:
      return OpeningForm::Key;
    case KeyForm::Second:
      return OpeningForm::Utf8;
    case KeyForm::None:
      break;
  }
  return OpeningForm::None;
}

const char* key_form_word(OpeningForm form) {
  switch (form) {
    case OpeningForm::Key:
      return "key";
    case OpeningForm::Utf8:
      return "utf-8";
    case OpeningForm::None:
      break;
  }
  return nullptr;
}

void note_key_form(const std::string& file, OpeningForm form) {
  if (form == OpeningForm::Utf8)
    print_note(quoted(file) +
               ": the key matched its UTF-8 form, the form earlier versions of the tool used for typed keys");
}

}  // namespace quarnel::cli
