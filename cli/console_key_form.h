// A key typed at a Windows console has a third form besides the key
// rule's two: the bytes of the console's code page (ü is 0x81 in code
// pages 437 and 850), which earlier Windows versions of the tool took as
// the key. A decryption tries it, checked against the container's key
// check before anything is read further, when neither of the rule's forms
// matches: the one exception to one text giving one key. Encryption never
// uses it.
#pragma once

#include <quarnel/quarnel.h>

#include <string>

namespace quarnel::cli {

class ConsoleKeyForm {
 public:
  ConsoleKeyForm() = default;  // none: the key was not typed at a console
  ~ConsoleKeyForm();           // wipes what it holds
  ConsoleKeyForm(const ConsoleKeyForm&) = delete;
  ConsoleKeyForm& operator=(const ConsoleKeyForm&) = delete;

  // The typed text (UTF-8) and its bytes in the console's code page; kept
  // only when those bytes differ from both of the rule's forms, since
  // otherwise they open nothing more.
  void set(const std::string& text, const std::string& code_page_bytes);
  bool empty() const { return bytes_.empty(); }

  // When only the console form opens the container `path` (its key check
  // matches that form and neither of the rule's), keys `q` with it and
  // gives true; otherwise leaves `q` as it is. A container that cannot be
  // read, or is no file that can be read twice (a pipe, a device), gives
  // false: the decryption itself then says why.
  bool key_for(TQuarnel& q, const std::string& path) const;
  // Keys `q` with the typed text again, after key_for gave true.
  void restore(TQuarnel& q) const;

 private:
  std::string text_, bytes_;
};

}  // namespace quarnel::cli
