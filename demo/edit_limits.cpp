#include "demo/edit_limits.h"

#include <QLineEdit>

namespace demo {

QValidator::State TLatin1Validator::validate(QString& input, int&) const {
  for (const QChar c : input)
    if (c.unicode() > 0xFF) return Invalid;
  return Acceptable;
}

TypedLengthValidator::TypedLengthValidator(QLineEdit* edit, int limit)
    : QValidator(edit), FLimit(limit), FLength(static_cast<int>(edit->text().size())) {
  // The box asks before it changes, so the length it had is tracked here.
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { FLength = static_cast<int>(text.size()); });
}

QValidator::State TypedLengthValidator::validate(QString& input, int&) const {
  const auto n = static_cast<int>(input.size());
  return (n <= FLimit || n <= FLength) ? Acceptable : Invalid;
}

}  // namespace demo
