// Input rules for the edit boxes. A limit applies to what the user types;
// text that the program puts into a box is never cut.
#pragma once

#include <QObject>
#include <QValidator>

class QKeyEvent;
class QLineEdit;

namespace demo {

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

// Admits only characters that are one Latin-1 byte each. Of a typed or
// pasted text the Latin-1 part goes in; the rest is reported by Refused.
class TLatin1Validator : public QValidator {
  Q_OBJECT

 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;

 signals:
  // The characters left out, each once.
  void Refused(const QString& noByte) const;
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
