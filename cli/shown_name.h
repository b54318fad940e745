// Names as the tool shows them: a name can come from a container, which
// anyone may have written, so what is shown can neither drive the terminal
// nor reorder the line it stands in.
#pragma once

#include <string>

namespace quarnel::cli {

// A path in double quotes. Escaped as \xNN, byte by byte: C0 controls, DEL
// and C1 (raw and as UTF-8), the line and paragraph separators U+2028 and
// U+2029, every format character (category Cf: the bidirectional controls,
// the zero width characters, the soft hyphen, U+FEFF, the tags and the
// others), and every byte that is not part of a
// well-formed UTF-8 sequence (overlong forms, surrogates and values above
// U+10FFFF included); `"` and `\` are shown as \" and \\. Every other
// character stays as it is.
std::string quoted(const std::string& path);

}  // namespace quarnel::cli
