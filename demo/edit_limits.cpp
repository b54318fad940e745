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
    // The loop's own ++i adds one more, so a surrogate pair moves i by 2 in all and its low half
    // is not met alone.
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
  // Alt must be the only one of the three masked modifiers; Shift is outside the mask, so
  // Alt+Shift+B counts as well.
  return mods == Qt::AltModifier && !e->text().isEmpty() && e->text().at(0).isPrint();
#endif
}

bool MnemonicGuard::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && is_unbound_mnemonic(static_cast<QKeyEvent*>(e))) {
    // Returning true keeps the press from the box; accepting it also keeps Qt from offering it to
    // the parent widget.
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
  // The ordinary space is itself a Separator_Space, so it has to leave before the switch; a
  // no-break space (U+00A0) is still caught there.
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

namespace {

// What an edit put in: the text between what it kept of the old text at
// the front and at the back, [front, end) of the new text.
struct Insertion {
  qsizetype front = 0;
  qsizetype end = 0;
};

Insertion inserted_part(const QString& input, const QString& before) {
  qsizetype front = 0;
  while (front < input.size() && front < before.size() && input.at(front) == before.at(front)) ++front;
  qsizetype back = 0;
  while (back < input.size() - front && back < before.size() - front &&
         input.at(input.size() - 1 - back) == before.at(before.size() - 1 - back))
    ++back;
  return {front, input.size() - back};
}

// Takes one line ending (CR LF, LF or CR) off the end of the insertion,
// moving the cursor with the text after it; the insertion then ends
// before it.
void drop_line_end(QString& input, Insertion& inserted, int& pos) {
  qsizetype line_end = 0;
  if (inserted.end - inserted.front >= 2 && input.mid(inserted.end - 2, 2) == QStringLiteral("\r\n")) {
    line_end = 2;
  } else if (inserted.end - inserted.front >= 1 &&
             (input.at(inserted.end - 1) == u'\n' || input.at(inserted.end - 1) == u'\r')) {
    line_end = 1;
  }
  if (line_end == 0) return;
  input.remove(inserted.end - line_end, line_end);
  if (pos > inserted.end - line_end)
    pos = static_cast<int>(std::max<qsizetype>(inserted.end - line_end, pos - line_end));
  inserted.end -= line_end;
}

// The text without its control and format characters, and where the
// cursor and the end of the insertion fall in it.
struct KeptText {
  QString text;
  QString no_byte;  // the characters left out, each once
  qsizetype before_cursor = 0;
  qsizetype inserted_end = 0;
};

KeptText without_controls(const QString& input, int pos, qsizetype insert_end) {
  KeptText k;
  k.text.reserve(input.size());
  for (qsizetype i = 0; i < input.size(); ++i) {
    const QChar c = input.at(i);
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Other_Format) {
      if (!k.no_byte.contains(c)) k.no_byte += c;
      continue;
    }
    k.text += c;
    if (i < pos) ++k.before_cursor;
    if (i < insert_end) k.inserted_end = k.text.size();
  }
  return k;
}

// Drops the inserted characters that do not fit the key's bytes from the
// end of the insertion, a surrogate pair whole; how many were dropped.
int drop_past_the_limit(KeptText& k, qsizetype front) {
  const qsizetype kept_front = std::min<qsizetype>(front, k.text.size());
  int past = 0;
  while (k.inserted_end > kept_front && key_form_length(k.text) > TKeyValidator::kKeyFormBytes) {
    const qsizetype n = k.inserted_end - kept_front >= 2 && k.text.at(k.inserted_end - 1).isLowSurrogate() &&
                                k.text.at(k.inserted_end - 2).isHighSurrogate()
                            ? 2
                            : 1;
    k.text.remove(k.inserted_end - n, n);
    if (k.before_cursor >= k.inserted_end) {
      k.before_cursor -= n;
    } else if (k.before_cursor > k.inserted_end - n) {
      k.before_cursor = k.inserted_end - n;
    }
    k.inserted_end -= n;
    ++past;
  }
  return past;
}

}  // namespace

QValidator::State TKeyValidator::validate(QString& input, int& pos) const {
  Insertion inserted = inserted_part(input, FText);
  drop_line_end(input, inserted, pos);
  // Control and format characters are left out, each named once.
  KeptText kept = without_controls(input, pos, inserted.end);
  const int past = drop_past_the_limit(kept, inserted.front);
  if (kept.no_byte.isEmpty() && past == 0) return Acceptable;
  pos = static_cast<int>(kept.before_cursor);
  input = kept.text;
  if (!kept.no_byte.isEmpty()) emit Refused(kept.no_byte);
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
  // With a limit of 250 and a text of 300, an edit to 299 or 300 passes and one to 301 is refused.
  // After the cut to 299, that is the new ceiling until the text is within the limit.
  return (n <= FLimit || n <= FLength) ? Acceptable : Invalid;
}

}  // namespace demo
