#include "demo/text_bytes.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

namespace demo {

namespace {

// The mark of a byte without a glyph: its letter and its ground.
struct Mark {
  char16_t letter;
  const QColor* ground;
};

// Empty for a byte shown as itself. 0x0D becomes 0x40 + 0x0D = 0x4D, "M", on the control ground;
// 0x8D becomes the same "M" on the high ground, so only the colour separates them.
std::optional<Mark> mark_of(unsigned char b) {
  if (b < 0x20) return Mark{static_cast<char16_t>(0x40 + b), &kControlGround};
  if (b == 0x7F) return Mark{u'?', &kControlGround};
  if (b >= 0x80 && b < 0xA0) return Mark{static_cast<char16_t>(0x40 + b - 0x80), &kHighGround};
  if (b == 0xAD) return Mark{u'-', &kHighGround};
  return std::nullopt;
}

// The byte a marked character stands for.
char marked_byte(char16_t letter, const QColor& ground) {
  // "?" (0x3F) and "-" (0x2D) lie below the letters' range 0x40..0x5F, so neither can be mistaken
  // for a letter.
  if (ground == kControlGround) return static_cast<char>(letter == u'?' ? 0x7F : letter - 0x40);
  return static_cast<char>(letter == u'-' ? 0xAD : letter - 0x40 + 0x80);
}

// Writes `bytes` into the empty memo; with `lines`, CR LF is a line break.
void write_bytes(QPlainTextEdit& memo, std::string_view bytes, bool lines) {
  memo.clear();
  QTextCursor cursor(memo.document());
  const QTextCharFormat plain;
  cursor.beginEditBlock();
  QString run;  // printable characters, written in one piece
  auto flush = [&] {
    if (!run.isEmpty()) cursor.insertText(run, plain);
    run.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (lines && b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      flush();
      cursor.insertBlock(cursor.blockFormat(), plain);
      ++i;
    } else if (const auto m = mark_of(b)) {
      flush();
      QTextCharFormat ground = plain;
      ground.setBackground(*m->ground);
      ground.setForeground(kMarkText);
      cursor.insertText(QString(QChar(m->letter)), ground);
    } else {
      run += QChar(b);
    }
  }
  flush();
  cursor.endEditBlock();
}

}  // namespace

QString legend_text() {
  return QStringLiteral(
             "<span style=\"background-color:%1; color:%3\">&nbsp;A&nbsp;</span> is byte 0x01 (\"?\" 0x7F), "
             "<span style=\"background-color:%2; color:%3\">&nbsp;A&nbsp;</span> is 0x81 (\"-\" 0xAD)")
      .arg(kControlGround.name(), kHighGround.name(), kMarkText.name());
}

std::string memo_bytes(const QPlainTextEdit& memo) {
  std::string out;
  for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
    // Written before each block but the first, so two blocks give one CR LF and an empty memo
    // gives no bytes.
    if (block != memo.document()->begin()) out += "\r\n";
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QBrush ground = fragment.charFormat().background();
      const bool marked = ground.style() != Qt::NoBrush &&
                          (ground.color() == kControlGround || ground.color() == kHighGround);
      for (const QChar c : fragment.text()) {
        if (marked) {
          out += marked_byte(c.unicode(), ground.color());
        } else if (c == QChar::LineSeparator || c == u'\n') {
          out += "\r\n";
        } else {
          // A no-break space (byte 0xA0) stays itself, as the raw text keeps it.
          out += static_cast<char>(c.unicode() <= 0xFF ? c.unicode() : '?');
        }
      }
    }
  }
  return out;
}

void set_memo_bytes(QPlainTextEdit& memo, std::string_view bytes) {
  write_bytes(memo, bytes, true);
}

std::string key_text(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

void show_bytes(QPlainTextEdit& memo, std::string_view bytes) {
  // With lines off, a CR LF pair shows as a marked "M" and a marked "J".
  write_bytes(memo, bytes, false);
}

}  // namespace demo
