// The window's text is 8-bit: one character of a box or memo is one byte of
// the text the component encrypts. Latin-1 is the character set, because it
// maps every byte to exactly one character and back.
#pragma once

#include <QString>
#include <string>
#include <string_view>

class QPlainTextEdit;

namespace demo {

// The memo's text as bytes, each line break a carriage return and a line
// feed. The memos only ever hold Latin-1 characters (see TMemo).
std::string memo_bytes(const QPlainTextEdit& memo);
// Puts bytes into a memo; each carriage return + line feed becomes a line
// break. memo_bytes gives back the same bytes for any text it produced.
void set_memo_bytes(QPlainTextEdit& memo, std::string_view bytes);

// The key box's text as key bytes.
std::string key_bytes(const QString& text);

// Cipher bytes for display: printable Latin-1 stays itself, each control
// byte becomes a visible stand-in, so every byte is one character and none
// of them breaks the line or vanishes.
QString visible_bytes(std::string_view bytes);

}  // namespace demo
