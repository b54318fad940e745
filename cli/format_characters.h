// Unicode's format characters (category Cf): invisible characters that
// change how the text around them shows or joins (U+200B, the bidi
// controls, U+FEFF, the tags), which a shown or written name must never
// carry raw.
#pragma once

namespace quarnel::cli {

// The version of the Unicode Character Database the table comes from.
extern const char kFormatCharactersUnicodeVersion[];

bool is_format_character(char32_t c);

}  // namespace quarnel::cli
