#include "cli/key_form_note.h"

#include "cli/messages.h"
#include "cli/shown_name.h"

namespace quarnel::cli {

OpeningForm opening_form(KeyForm matched, bool console) {
  switch (matched) {
    case KeyForm::Key:
      return console ? OpeningForm::ConsoleCodePage : OpeningForm::Key;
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
    case OpeningForm::ConsoleCodePage:
      return "console_code_page";
    case OpeningForm::None:
      break;
  }
  return nullptr;
}

void note_key_form(const std::string& file, OpeningForm form) {
  if (form == OpeningForm::Utf8) {
    print_note(quoted(file) +
               ": the key matched its UTF-8 form, the form earlier versions of the tool used for typed keys");
  } else if (form == OpeningForm::ConsoleCodePage) {
    print_note(quoted(file) +
               ": the key matched the bytes of the console's code page, the form earlier versions of the "
               "tool used for keys typed at a Windows console");
  }
}

}  // namespace quarnel::cli
