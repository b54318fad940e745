#include "demo/edit_limits.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace demo {

QString latin1_part(const QString& text, QString* left_out) {
  QString kept;
  kept.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.unicode() <= 0xFF) {
      kept += c;
      continue;
    }
    // A character outside the basic plane is a surrogate pair: left out whole.
    const qsizetype n =
        (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    const QString ch = text.mid(i, n);
    if (left_out && !left_out->contains(ch)) *left_out += ch;
    i += n - 1;
  }
  return kept;
}

bool is_unbound_mnemonic(const QKeyEvent* e) {
#ifdef Q_OS_MACOS
  Q_UNUSED(e);
  return false;
#else
  // Ctrl+Alt is AltGr on Windows, which types characters.
  const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return mods == Qt::AltModifier && !e->text().isEmpty() && e->text().at(0).isPrint();
#endif
}

bool MnemonicGuard::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && is_unbound_mnemonic(static_cast<QKeyEvent*>(e))) {
    e->accept();
    return true;
  }
  return QObject::eventFilter(watched, e);
}

QValidator::State TLatin1Validator::validate(QString& input, int& pos) const {
  QString noByte;
  const QString kept = latin1_part(input, &noByte);
  if (noByte.isEmpty()) return Acceptable;
  // The cursor stays after the same characters it was after.
  pos = static_cast<int>(latin1_part(input.left(pos), nullptr).size());
  input = kept;
  emit Refused(noByte);
  return Acceptable;
}

TypedLengthValidator::TypedLengthValidator(QLineEdit* edit, int limit)
    : QValidator(edit), FLimit(limit), FLength(static_cast<int>(edit->text().size())) {
  // The box asks before it changes, so the length it had is tracked here.
  connect(edit, &QLineEdit::textChanged, this,
          [this](const QString& text) { FLength = static_cast<int>(text.size()); });
}

QValidator::State TypedLengthValidator::validate(QString& input, int&) const {
  const auto n = static_cast<int>(input.size());
  return (n <= FLimit || n <= FLength) ? Acceptable : Invalid;
}

}  // namespace demo
