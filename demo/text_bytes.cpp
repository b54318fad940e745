#include "demo/text_bytes.h"

#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace demo {

std::string memo_bytes(const QPlainTextEdit& memo) {
  // The raw text keeps no-break spaces and paragraph separators as they
  // are; the plain-text export would turn a no-break space (byte 0xA0) into
  // an ordinary space and lose it.
  const QString raw = memo.document()->toRawText();
  std::string out;
  out.reserve(static_cast<std::size_t>(raw.size()) + 64);
  for (const QChar c : raw) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n') {
      out += "\r\n";
    } else {
      out += static_cast<char>(c.unicode() <= 0xFF ? c.unicode() : '?');
    }
  }
  return out;
}

void set_memo_bytes(QPlainTextEdit& memo, std::string_view bytes) {
  QString text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memo.setPlainText(text);
}

std::string key_bytes(const QString& text) {
  const QByteArray latin1 = text.toLatin1();
  return std::string(latin1.constData(), static_cast<std::size_t>(latin1.size()));
}

void show_bytes(QPlainTextEdit& memo, std::string_view bytes) {
  memo.clear();
  QTextCursor cursor(memo.document());
  const QTextCharFormat plain = cursor.charFormat();
  QTextCharFormat control = plain;
  control.setBackground(kControlGround);
  QTextCharFormat high = plain;
  high.setBackground(kHighGround);

  cursor.beginEditBlock();
  QString run;  // printable characters, written in one piece
  const auto mark = [&](char16_t shown, const QTextCharFormat& ground) {
    if (!run.isEmpty()) cursor.insertText(run, plain);
    run.clear();
    cursor.insertText(QString(QChar(shown)), ground);
  };
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20) {
      mark(static_cast<char16_t>(0x40 + b), control);
    } else if (b == 0x7F) {
      mark(u'?', control);
    } else if (b >= 0x80 && b < 0xA0) {
      mark(static_cast<char16_t>(0x40 + b - 0x80), high);
    } else if (b == 0xAD) {
      mark(u'-', high);
    } else {
      run += QChar(b);
    }
  }
  if (!run.isEmpty()) cursor.insertText(run, plain);
  cursor.endEditBlock();
}

}  // namespace demo
