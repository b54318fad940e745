#include "cli/shown_name.h"

#include <cstdint>

#include "cli/format_characters.h"

namespace quarnel::cli {
namespace {

// The length of a well-formed UTF-8 sequence at `i`, or 0: the ranges of
// the second byte exclude overlong forms (E0 80..9F, F0 80..8F), the
// surrogates (ED A0..BF) and everything above U+10FFFF (F4 90..BF).
std::size_t sequence_at(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) low = 0xa0;
    if (c == 0xed) high = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
  }
  if (n == 0 || i + n > s.size()) return 0;
  const auto second = static_cast<unsigned char>(s[i + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 0;
  return n;
}

// The code point of the well-formed sequence of `n` bytes at `i`.
std::uint32_t code_point(const std::string& s, std::size_t i, std::size_t n) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::uint32_t cp = n == 2 ? c & 0x1fu : n == 3 ? c & 0x0fu : c & 0x07u;
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3fu);
  return cp;
}

// Characters that steer the terminal, break the line, or change unseen how
// the text around them shows: the C1 controls, the line and paragraph
// separators, and the format characters (the bidi controls among them).
bool steering(std::uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029 || is_format_character(cp);
}

}  // namespace

std::string quoted(const std::string& path) {
  std::string s = "\"";
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape = [&](char byte) {
    const auto c = static_cast<unsigned char>(byte);
    s += "\\x";
    s += kHex[c >> 4];
    s += kHex[c & 15];
  };
  for (std::size_t i = 0; i < path.size();) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) {
        escape(path[i]);
      } else {
        if (c == '"' || c == '\\') s += '\\';
        s += path[i];
      }
      ++i;
      continue;
    }
    const std::size_t n = sequence_at(path, i);
    if (n == 0) {
      escape(path[i]);  // a byte of no well-formed sequence
      ++i;
      continue;
    }
    const bool escaped = steering(code_point(path, i, n));
    for (std::size_t k = 0; k < n; ++k) {
      if (escaped) {
        escape(path[i + k]);
      } else {
        s += path[i + k];
      }
    }
    i += n;
  }
  return s + "\"";
}

}  // namespace quarnel::cli
