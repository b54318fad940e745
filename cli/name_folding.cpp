#include "cli/name_folding.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "cli/name_folding_tables.h"

namespace quarnel::cli {
namespace {

// The code points of well-formed UTF-8 (no overlong form, surrogate or value
// above U+10FFFF); none for anything else.
std::optional<std::u32string> decoded(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80                ? 0
                      : b >= 0xC2 && b < 0xE0 ? 1
                      : b >= 0xE0 && b < 0xF0 ? 2
                      : b >= 0xF0 && b < 0xF5 ? 3
                                              : -1;
    if (extra < 0 || s.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((n & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (n & 0x3F);
    }
    if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return std::nullopt;
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string encoded(const std::u32string& cps) {
  std::string out;
  out.reserve(cps.size());
  for (const char32_t c : cps) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

template <typename Entry>
const Entry* find_entry(const Entry* table, std::size_t count, char32_t c) {
  const Entry* end = table + count;
  const Entry* at = std::lower_bound(table, end, c, [](const Entry& e, char32_t v) { return e.from < v; });
  return at != end && at->from == c ? at : nullptr;
}

template <std::size_t N>
void append_mapped(std::u32string& out, const char32_t (&to)[N]) {
  for (const char32_t c : to) {
    if (c == 0) break;
    out += c;
  }
}

std::uint8_t combining_class(char32_t c) {
  const CombiningClassRange* end = kCombiningClasses + kCombiningClassCount;
  const CombiningClassRange* at = std::upper_bound(
      kCombiningClasses, end, c, [](char32_t v, const CombiningClassRange& r) { return v < r.first; });
  if (at == kCombiningClasses) return 0;
  --at;
  return c <= at->last ? at->combining_class : 0;
}

std::u32string case_folding(const std::u32string& cps) {
  std::u32string out;
  out.reserve(cps.size());
  for (const char32_t c : cps) {
    if (const CaseFold* f = find_entry(kCaseFolds, kCaseFoldCount, c)) {
      append_mapped(out, f->to);
    } else {
      out += c;
    }
  }
  return out;
}

// The Hangul syllables' decomposition by rule (Unicode's chapter 3.12).
constexpr char32_t kHangulFirst = 0xAC00, kLeadFirst = 0x1100, kVowelFirst = 0x1161, kTrailFirst = 0x11A7;
constexpr char32_t kVowels = 21, kTrails = 28, kSyllables = 19 * kVowels * kTrails;

std::u32string canonical_decomposition(const std::u32string& cps) {
  std::u32string out;
  out.reserve(cps.size());
  for (const char32_t c : cps) {
    if (c >= kHangulFirst && c < kHangulFirst + kSyllables) {
      const char32_t s = c - kHangulFirst;
      out += kLeadFirst + s / (kVowels * kTrails);
      out += kVowelFirst + (s % (kVowels * kTrails)) / kTrails;
      if (s % kTrails != 0) out += kTrailFirst + s % kTrails;
    } else if (const Decomposition* d = find_entry(kDecompositions, kDecompositionCount, c)) {
      append_mapped(out, d->to);
    } else {
      out += c;
    }
  }
  // The canonical order: each run of combining marks sorted by class, marks
  // of one class keeping their order.
  for (std::size_t i = 0; i < out.size();) {
    if (combining_class(out[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < out.size() && combining_class(out[end]) != 0) ++end;
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(i),
                     out.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char32_t a, char32_t b) { return combining_class(a) < combining_class(b); });
    i = end;
  }
  return out;
}

}  // namespace

std::string folded_name(std::string_view name, NameFolding folding) {
  if (folding == kFoldsNothing) return std::string(name);
  const bool ascii =
      std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    // Most names: no decomposition, and ASCII's own case folding.
    std::string out(name);
    if (folding.case_folded)
      for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  auto cps = decoded(name);
  if (!cps) return std::string(name);
  if (folding.normalised) *cps = canonical_decomposition(*cps);
  if (folding.case_folded) *cps = case_folding(*cps);
  if (folding.normalised && folding.case_folded) *cps = canonical_decomposition(*cps);
  return encoded(*cps);
}

}  // namespace quarnel::cli
