#include "demo/edit_limits.h"

#include <quarnel/key_text.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace demo {

int key_form_length(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const quarnel::KeyTextForms forms =
      quarnel::key_text_forms(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  // A second form means the rule took Windows-1252: one byte a character.
  if (forms.second.empty()) return static_cast<int>(utf8.size());
  return static_cast<int>(text.toUcs4().size());
}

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

QString shown_character(const QString& ch) {
  const char32_t c = ch.size() == 2 && ch.at(0).isHighSurrogate() && ch.at(1).isLowSurrogate()
                         ? QChar::surrogateToUcs4(ch.at(0), ch.at(1))
                         : (ch.isEmpty() ? 0 : ch.at(0).unicode());
  if (!is_invisible(c)) return QStringLiteral("\u201C%1\u201D").arg(ch);
  return code_point(c);
}

QString code_point(char32_t c) {
  return QStringLiteral("U+") + QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper();
}

bool is_invisible(char32_t c) {
  if (c == U' ') return false;
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

TKeyValidator::TKeyValidator(QLineEdit* edit) : QValidator(edit), FText(edit->text()) {
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { FText = text; });
}

QValidator::State TKeyValidator::validate(QString& input, int& pos) const {
  // What the edit put in: the text between what it kept of the old text
  // at the front and at the back.
  qsizetype front = 0;
  while (front < input.size() && front < FText.size() && input.at(front) == FText.at(front)) ++front;
  qsizetype back = 0;
  while (back < input.size() - front && back < FText.size() - front &&
         input.at(input.size() - 1 - back) == FText.at(FText.size() - 1 - back))
    ++back;
  const qsizetype end = input.size() - back;  // the inserted text is [front, end)
  qsizetype line_end = 0;
  if (end - front >= 2 && input.mid(end - 2, 2) == QStringLiteral("\r\n")) {
    line_end = 2;
  } else if (end - front >= 1 && (input.at(end - 1) == u'\n' || input.at(end - 1) == u'\r')) {
    line_end = 1;
  }
  if (line_end > 0) {
    input.remove(end - line_end, line_end);
    if (pos > end - line_end) pos = static_cast<int>(std::max<qsizetype>(end - line_end, pos - line_end));
  }

  // Control and format characters are left out, each named once.
  QString noByte;
  QString kept;
  kept.reserve(input.size());
  qsizetype kept_before_cursor = 0;
  qsizetype inserted_end = 0;  // the end of the inserted text in `kept`
  const qsizetype insert_end = end - line_end;
  for (qsizetype i = 0; i < input.size(); ++i) {
    const QChar c = input.at(i);
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Other_Format) {
      if (!noByte.contains(c)) noByte += c;
      continue;
    }
    kept += c;
    if (i < pos) ++kept_before_cursor;
    if (i < insert_end) inserted_end = kept.size();
  }
  // The inserted characters that do not fit the key's bytes are dropped
  // from the end of the insertion, a surrogate pair whole.
  const qsizetype kept_front = std::min<qsizetype>(front, kept.size());
  int past = 0;
  while (inserted_end > kept_front && key_form_length(kept) > kKeyFormBytes) {
    const qsizetype n = inserted_end - kept_front >= 2 && kept.at(inserted_end - 1).isLowSurrogate() &&
                                kept.at(inserted_end - 2).isHighSurrogate()
                            ? 2
                            : 1;
    kept.remove(inserted_end - n, n);
    if (kept_before_cursor >= inserted_end) {
      kept_before_cursor -= n;
    } else if (kept_before_cursor > inserted_end - n) {
      kept_before_cursor = inserted_end - n;
    }
    inserted_end -= n;
    ++past;
  }
  if (noByte.isEmpty() && past == 0) return Acceptable;
  pos = static_cast<int>(kept_before_cursor);
  input = kept;
  if (!noByte.isEmpty()) emit Refused(noByte);
  if (past > 0) emit PastLimit(past);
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
