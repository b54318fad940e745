#include "demo/memo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <limits>

#include "demo/edit_limits.h"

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

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

qsizetype TMemo::Room() const {
  if (FMaxLength <= 0) return std::numeric_limits<qsizetype>::max();
  const qsizetype used = byte_length(document()->toRawText()) - byte_length(textCursor().selectedText());
  return FMaxLength - used;
}

void TMemo::InsertTyped(const QString& typed) {
  QString noByte;
  const QString text = demo::latin1_part(typed, &noByte);
  // Like typing, the insertion stops at the limit; a line break goes in
  // whole or not at all.
  qsizetype room = Room();
  qsizetype keep = 0;
  for (; keep < text.size(); ++keep) {
    const qsizetype need = is_line_break(text.at(keep)) ? 2 : 1;
    if (need > room) break;
    room -= need;
  }
  if (keep > 0) {
    InsertPlain(text.left(keep));
    ensureCursorVisible();
  }
  const auto pastLimit = static_cast<int>(text.size() - keep);
  if (!noByte.isEmpty() || pastLimit > 0) emit Refused(noByte, pastLimit);
}

bool TMemo::Fits(const QString& text) const {
  return demo::latin1_part(text, nullptr).size() == text.size() && byte_length(text) <= Room();
}

void TMemo::InsertPlain(const QString& text) {
  // Plain, whatever the character before the cursor is: a character typed
  // beside a marked byte is no marked byte itself.
  QTextCursor cursor = textCursor();
  cursor.insertText(text, QTextCharFormat());
  setTextCursor(cursor);
}

bool TMemo::event(QEvent* e) {
  const bool taken = QPlainTextEdit::event(e);
  if (e->type() == QEvent::Paint && hasFocus()) {
    // Over the frame, outside the viewport that holds the text.
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(1, 1, -1, -1));
  }
  return taken;
}

void TMemo::focusInEvent(QFocusEvent* e) {
  QPlainTextEdit::focusInEvent(e);
  update();  // the frame
}

void TMemo::focusOutEvent(QFocusEvent* e) {
  QPlainTextEdit::focusOutEvent(e);
  update();
}

void TMemo::keyPressEvent(QKeyEvent* e) {
  if (!isReadOnly() && demo::is_unbound_mnemonic(e)) {
    e->accept();  // an accelerator that no shown control has: not text
    return;
  }
  const QString typed = e->text();
  const bool shortcut = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!isReadOnly() && !shortcut && !typed.isEmpty()) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Text a key types: a character outside Latin-1 (an emoji, an invisible
    // one) is text too, though it may not count as printable.
    const bool text_key =
        enter || typed.at(0) == u'\t' || typed.at(0).isPrint() || typed.at(0).unicode() > 0xFF;
    if (text_key) {
      e->accept();
      if (!Fits(enter ? QStringLiteral("\n") : typed)) {
        InsertTyped(enter ? QStringLiteral("\n") : typed);  // inserts what fits and reports the rest
      } else if (enter) {
        QTextCursor cursor = textCursor();
        cursor.insertBlock(cursor.blockFormat(), QTextCharFormat());
        setTextCursor(cursor);
        ensureCursorVisible();
      } else {
        InsertPlain(typed);
        ensureCursorVisible();
      }
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(e);
}

void TMemo::inputMethodEvent(QInputMethodEvent* e) {
  const QString commit = e->commitString();
  if (!isReadOnly() && !commit.isEmpty() && e->preeditString().isEmpty()) {
    e->accept();
    InsertTyped(commit);
    return;
  }
  QPlainTextEdit::inputMethodEvent(e);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source->hasText()) return;
  QString text = source->text();
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  InsertTyped(text);
}
