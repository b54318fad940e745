// Input rules for the edit boxes. A limit applies to what the user types;
// text that the program puts into a box is never cut.
#pragma once

#include <QObject>
#include <QValidator>

class QKeyEvent;
class QLineEdit;

namespace demo {

// The number of bytes of the form the component's key rule makes of
// `text`, before the rule's cut to 56.
int key_form_length(const QString& text);

// The characters of `text` that have a Latin-1 byte, in order. The others
// go to `*left_out` (when given), each once, in the order met.
QString latin1_part(const QString& text, QString* left_out);

// An Alt+key press that no shortcut took: the accelerator of a control that
// is not shown (Alt+B while the memory page is in front). Such a press
// types nothing. (On macOS the Option key types characters, so there no
// press counts as one.)
bool is_unbound_mnemonic(const QKeyEvent* e);

// Keeps an edit box from typing the letter of an unbound accelerator.
class MnemonicGuard : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override;
};

// How a notice names a character: in quotes ("\u201C\u20AC\u201D") when it
// can be seen, by its code point ("U+0009", "U+200B") when it cannot: a
// control or format character, a space other than the ordinary one, a
// combining mark, a surrogate or an unassigned one.
QString shown_character(const QString& ch);
// Whether a character cannot be seen, as shown_character judges it.
bool is_invisible(char32_t c);
// A character by its code point: "U+" and at least four upper-case hex
// digits ("U+0009", "U+1F600").
QString code_point(char32_t c);

// The key box's rules. Any character goes in but a control character and
// an invisible format character (a zero-width space, a direction mark),
// which are left out and reported by Refused. The text holds at most
// kKeyFormBytes bytes in the form the component's key rule makes of it
// (one byte a character where Windows-1252 has them all, else UTF-8): of
// an insertion that would make it longer, the characters that fit go in
// and the others are counted by PastLimit. A paste that ends in one line
// end (LF, CR LF or CR), as a line copied from a terminal does, loses that
// line end first, as the tool drops it from a key it reads.
class TKeyValidator : public QValidator {
  Q_OBJECT

 public:
  static constexpr int kKeyFormBytes = 56;

  explicit TKeyValidator(QLineEdit* edit);
  State validate(QString& input, int& pos) const override;

 signals:
  // The characters left out, each once.
  void Refused(const QString& noByte) const;
  // The number of characters that did not fit the key's 56 bytes.
  void PastLimit(int characters) const;

 private:
  QString FText;  // the box's text as it stands before the edit
};

// Refuses an edit that makes the text longer than `limit` characters, but
// lets the user edit a longer text that the program put in, as long as the
// edit does not make it longer still.
class TypedLengthValidator : public QValidator {
 public:
  TypedLengthValidator(QLineEdit* edit, int limit);
  State validate(QString& input, int& pos) const override;

 private:
  int FLimit;
  int FLength = 0;  // length of the text as it stands before the edit
};

}  // namespace demo
