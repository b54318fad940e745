// The window's text is 8-bit: one character of a box or memo is one byte of
// the text the component encrypts. Latin-1 is the character set, because it
// maps every byte to exactly one character and back.
#pragma once

#include <QColor>
#include <QString>
#include <string>
#include <string_view>

class QPlainTextEdit;

namespace demo {

// A byte that has no glyph of its own (the control bytes 0x00..0x1F and
// 0x7F, the C1 bytes 0x80..0x9F, and the soft hyphen 0xAD that a font draws
// as nothing) shows as an ordinary character on a coloured ground, so it
// renders with any font and never breaks a line: 0x00..0x1F as "@", "A"..
// "_" (the caret notation's letter) and 0x7F as "?", on kControlGround;
// 0x80..0x9F as "@".."_" and 0xAD as "-", on kHighGround. Printable Latin-1
// stays itself. A marked character is drawn in kMarkText whatever the
// palette, so it reads on its light ground in a dark palette too.
inline const QColor kControlGround{190, 215, 255};
inline const QColor kHighGround{255, 205, 150};
inline const QColor kMarkText{0, 0, 0};

// One line that explains the two grounds, as rich text.
QString legend_text();

// The memo's bytes: each marked character the byte it stands for, each
// line break a carriage return and a line feed, every other character its
// Latin-1 byte. The memos only ever hold Latin-1 characters (see TMemo).
std::string memo_bytes(const QPlainTextEdit& memo);
// Puts the plain text `bytes` into a memo: each carriage return + line feed
// becomes a line break, any other byte without a glyph (a lone carriage
// return or line feed included) is marked. memo_bytes gives back exactly
// `bytes`.
void set_memo_bytes(QPlainTextEdit& memo, std::string_view bytes);

// The key box's text in UTF-8, for TQuarnel::KeyFromText: the component's
// key rule makes it the same key bytes as the tool and the other front
// ends make of the same text.
std::string key_text(const QString& text);

// Cipher bytes for display: every byte without a glyph marked, line breaks
// included, so the display is one character for each byte.
void show_bytes(QPlainTextEdit& memo, std::string_view bytes);

}  // namespace demo
