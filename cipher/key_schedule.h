// From key text to cipher state, and the weak-key verdict.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "cipher/block_core.h"

namespace quarnel {

inline constexpr std::size_t kMaxKeyLength = 56;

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

// Rebuilds the whole state from the key: initial tables, key words XORed
// into P[i] (word i mod 14), then 521 encipherments of a running block
// refill the P-array and the boxes.
void expand_key(CipherState& s, const TQuarnelKey& key);

// True when two of the 1024 box entries are equal. A small hash table finds
// any repeat in about 1,500 probes instead of the 523,776 comparisons of the
// pairwise definition below; both give the same verdict.
bool has_repeated_box_entry(const std::uint32_t (&box)[1024]);
bool has_repeated_box_entry_pairwise(const std::uint32_t (&box)[1024]);

}  // namespace quarnel
