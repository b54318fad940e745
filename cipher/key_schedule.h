// From key text to cipher state, and the weak-key verdict.
#pragma once

#include <quarnel/limits.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cipher/block_core.h"

namespace quarnel::cipher {

// The 56-byte key: the key text repeated to fill exactly 56 bytes, seen as
// fourteen little-endian words.
struct TQuarnelKey {
  std::array<std::uint8_t, kMaxKeyLength> b{};
  std::uint32_t l(std::size_t j) const;
};

// Fills the key from at most the first 56 characters of `text`. An empty
// text fills 56 zero bytes, the same state as the one-character text "\0".
TQuarnelKey fill_key(std::string_view text);

// Loads the initial tables into `s`.
void initialise_boxes(CipherState& s);

// From a state just loaded with the initial tables: the key words are
// XORed into P[i] (word i mod 14), then 521 encipherments of one running
// block, by `encipher(left, right, s)`, refill the P-array and the boxes.
// The block is never reset: it runs on from the P-array into the boxes.
template <class Encipher>
void mix_key_and_refill(CipherState& s, const TQuarnelKey& key, Encipher encipher) {
  // The key cycle is cut at 56 bytes: P[14]..P[17] take key words 0..3 again.
  constexpr std::size_t kKeyWords = kMaxKeyLength / 4;
  for (std::size_t i = 0; i < 18; ++i) s.FPBox[i] ^= key.l(i % kKeyWords);
  std::uint32_t l = 0, r = 0;
  for (std::size_t i = 0; i < 18; i += 2) {
    encipher(l, r, s);
    s.FPBox[i] = l;
    s.FPBox[i + 1] = r;
  }
  for (std::size_t i = 0; i < 1024; i += 2) {
    encipher(l, r, s);
    s.FSBox[i] = l;
    s.FSBox[i + 1] = r;
  }
}

// The whole key setting on a state of its own: initial tables, then the
// key mixing and the refill.
void expand_key(CipherState& s, const TQuarnelKey& key);

// True when two of the 1024 box entries are equal. A small hash table finds
// any repeat in about 1,500 probes instead of the 523,776 comparisons of the
// pairwise definition below; both give the same verdict.
bool has_repeated_box_entry(const std::uint32_t (&box)[1024]);
bool has_repeated_box_entry_pairwise(const std::uint32_t (&box)[1024]);

}  // namespace quarnel::cipher
