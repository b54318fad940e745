#include "cipher/key_schedule.h"

#include <algorithm>

#include "base/bytes.h"
#include "cipher/initial_tables.h"
#include "cipher/rounds.h"

namespace quarnel::cipher {

std::uint32_t TQuarnelKey::l(std::size_t j) const {
  return base::load32_le(b.data() + 4 * j);
}

TQuarnelKey fill_key(std::string_view text) {
  TQuarnelKey key;
  const std::size_t n = std::min(text.size(), kMaxKeyLength);
  if (n == 0) return key;
  for (std::size_t j = 0; j < kMaxKeyLength; ++j) key.b[j] = static_cast<std::uint8_t>(text[j % n]);
  return key;
}

void initialise_boxes(CipherState& s) {
  std::copy(pinit.begin(), pinit.end(), s.FPBox);
  std::copy(s1init.begin(), s1init.end(), s.FSBox);
  std::copy(s2init.begin(), s2init.end(), s.FSBox + 256);
  std::copy(s3init.begin(), s3init.end(), s.FSBox + 512);
  std::copy(s4init.begin(), s4init.end(), s.FSBox + 768);
}

void expand_key(CipherState& s, const TQuarnelKey& key) {
  initialise_boxes(s);
  mix_key_and_refill(
      s, key, [](std::uint32_t& l, std::uint32_t& r, const CipherState& st) { encipher_inline(st, l, r); });
}

// Each entry goes into an open-addressed table of 4096 slots, a quarter
// full at most, so an insertion rarely looks at more than one or two
// slots; an equal entry already in the probe sequence is a repeat. About
// 1,500 slot visits instead of 523,776 comparisons.
bool has_repeated_box_entry(const std::uint32_t (&box)[1024]) {
  constexpr std::size_t kSlots = 4096;
  std::uint32_t value[kSlots];  // read only where used[] says written
  std::uint8_t used[kSlots] = {};
  for (std::uint32_t v : box) {
    std::size_t slot = (v * 0x9E37'79B1u) >> 20;  // the top 12 bits of a multiplicative hash
    while (used[slot]) {
      if (value[slot] == v) return true;
      slot = (slot + 1) & (kSlots - 1);
    }
    used[slot] = 1;
    value[slot] = v;
  }
  return false;
}

bool has_repeated_box_entry_pairwise(const std::uint32_t (&box)[1024]) {
  for (std::size_t i = 0; i < 1023; ++i)
    for (std::size_t j = i + 1; j < 1024; ++j)
      if (box[i] == box[j]) return true;
  return false;
}

}  // namespace quarnel::cipher
