#include "demo/text_bytes.h"

#include <QPlainTextEdit>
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

QString visible_bytes(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20) {
      out += QChar(0x2400 + b);  // the Control Pictures block: ␀ .. ␟
    } else if (b == 0x7F) {
      out += QChar(0x2421);  // ␡
    } else if (b >= 0x80 && b < 0xA0) {
      out += QChar(0x2592);  // ▒: the C1 control bytes have no picture of their own
    } else {
      out += QChar(b);
    }
  }
  return out;
}

}  // namespace demo
