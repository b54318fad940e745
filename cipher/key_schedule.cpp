#include "cipher/key_schedule.h"

#include <algorithm>

#include "cipher/bytes.h"
#include "cipher/initial_tables.h"

namespace quarnel {

std::uint32_t TQuarnelKey::l(std::size_t j) const { return load32_le(b.data() + 4 * j); }

TQuarnelKey fill_key(std::string_view text) {
  TQuarnelKey key;
  const std::size_t n = std::min(text.size(), kMaxKeyLength);
  if (n == 0) return key;
  for (std::size_t j = 0; j < kMaxKeyLength; ++j) key.b[j] = static_cast<std::uint8_t>(text[j % n]);
  return key;
}

void initialise_boxes(TCipherState& s) {
  std::copy(pinit.begin(), pinit.end(), s.FPBox);
  std::copy(s1init.begin(), s1init.end(), s.FSBox);
  std::copy(s2init.begin(), s2init.end(), s.FSBox + 256);
  std::copy(s3init.begin(), s3init.end(), s.FSBox + 512);
  std::copy(s4init.begin(), s4init.end(), s.FSBox + 768);
}

void expand_key(TCipherState& s, const TQuarnelKey& key) {
  initialise_boxes(s);
  // The key cycle is cut at 56 bytes: P[14]..P[17] take key words 0..3 again.
  for (std::size_t i = 0; i < 18; ++i) s.FPBox[i] ^= key.l(i % 14);
  std::uint32_t l = 0, r = 0;
  for (std::size_t i = 0; i < 18; i += 2) {
    encipher_one(s, l, r);
    s.FPBox[i] = l;
    s.FPBox[i + 1] = r;
  }
  for (std::size_t i = 0; i < 1024; i += 2) {
    encipher_one(s, l, r);
    s.FSBox[i] = l;
    s.FSBox[i + 1] = r;
  }
}

bool has_repeated_box_entry(const std::uint32_t (&box)[1024]) {
  std::array<std::uint32_t, 1024> sorted;
  std::copy(std::begin(box), std::end(box), sorted.begin());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

bool has_repeated_box_entry_pairwise(const std::uint32_t (&box)[1024]) {
  for (std::size_t i = 0; i < 1023; ++i)
    for (std::size_t j = i + 1; j < 1024; ++j)
      if (box[i] == box[j]) return true;
  return false;
}

}  // namespace quarnel
