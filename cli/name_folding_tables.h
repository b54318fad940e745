// The Unicode data a file system that ignores case or normalisation
// compares names by, generated into name_folding_tables.cpp. Each table is
// in ascending order of its code points.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::cli {

// The version of the Unicode Character Database the tables come from.
extern const char kNameFoldingUnicodeVersion[];

// A code point and its full case folding (1 to 3 code points, 0 after).
struct CaseFold {
  char32_t from;
  char32_t to[3];
};
extern const CaseFold kCaseFolds[];
extern const std::size_t kCaseFoldCount;

// A code point and its full canonical decomposition (1 to 4 code points, 0
// after); the Hangul syllables decompose by rule and are not here.
struct Decomposition {
  char32_t from;
  char32_t to[4];
};
extern const Decomposition kDecompositions[];
extern const std::size_t kDecompositionCount;

// The code points first..last, each of canonical combining class
// `combining_class`; any other has class 0.
struct CombiningClassRange {
  char32_t first, last;
  std::uint8_t combining_class;
};
extern const CombiningClassRange kCombiningClasses[];
extern const std::size_t kCombiningClassCount;

}  // namespace quarnel::cli
