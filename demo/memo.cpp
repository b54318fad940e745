#include "demo/memo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <limits>

namespace {

bool is_line_break(QChar c) {
  return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// Bytes that text takes in the buffer: a line break is two.
qsizetype byte_length(const QString& text) {
  qsizetype n = 0;
  for (const QChar c : text) n += is_line_break(c) ? 2 : 1;
  return n;
}

bool all_latin1(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() > 0xFF) return false;
  return true;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

qsizetype TMemo::Room() const {
  if (FMaxLength <= 0) return std::numeric_limits<qsizetype>::max();
  const qsizetype used = byte_length(document()->toRawText()) - byte_length(textCursor().selectedText());
  return FMaxLength - used;
}

void TMemo::keyPressEvent(QKeyEvent* e) {
  const QString typed = e->text();
  const bool shortcut = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!isReadOnly() && !shortcut && !typed.isEmpty()) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool inserts = enter || typed.at(0).isPrint();
    if (inserts && (!all_latin1(typed) || (enter ? 2 : byte_length(typed)) > Room())) {
      e->accept();  // refused: the character would not fit or has no byte
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(e);
}

void TMemo::inputMethodEvent(QInputMethodEvent* e) {
  const QString commit = e->commitString();
  if (!isReadOnly() && !commit.isEmpty() && (!all_latin1(commit) || byte_length(commit) > Room())) {
    e->accept();
    return;
  }
  QPlainTextEdit::inputMethodEvent(e);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source->hasText()) return;
  QString text = source->text();
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  if (!all_latin1(text)) return;  // nothing of a paste that has no 8-bit form
  // Like typing, a paste stops at the limit; a line break goes in whole or not at all.
  qsizetype room = Room();
  qsizetype keep = 0;
  for (; keep < text.size(); ++keep) {
    const qsizetype need = is_line_break(text.at(keep)) ? 2 : 1;
    if (need > room) break;
    room -= need;
  }
  textCursor().insertText(text.left(keep));
  ensureCursorVisible();
}
