// Input rules for the edit boxes. A limit applies to what the user types;
// text that the program puts into a box is never cut.
#pragma once

#include <QValidator>

class QLineEdit;

namespace demo {

// Admits only characters that are one Latin-1 byte each.
class TLatin1Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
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
