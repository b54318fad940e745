// Checksum folding on 128-bit registers (PCLMULQDQ, SSSE3, SSE4.1).
#include <immintrin.h>

#include "cipher/checksum_fold.h"

namespace quarnel::cipher {
namespace {

// Byte 0 of the message becomes the most significant byte of the register.
inline __m128i load_reversed(const std::uint8_t* p) {
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

inline __m128i constants(FoldConstants k) {
  return _mm_set_epi64x(static_cast<long long>(k.hi), static_cast<long long>(k.lo));
}

inline __m128i fold(__m128i a, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)),
                       next);
}

// Eight pieces in flight hide the multiplier's latency.
constexpr std::size_t kWays = 8;

}  // namespace

std::uint32_t crc_pclmul(std::uint32_t crc, std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  if (n < 16 * kWays) return crc_sliced(crc, data);

  __m128i acc[kWays];
  for (std::size_t j = 0; j < kWays; ++j) acc[j] = load_reversed(p + 16 * j);
  acc[0] = _mm_xor_si128(acc[0], _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
  p += 16 * kWays;
  n -= 16 * kWays;

  const __m128i k_ways = constants(fold_by(128 * kWays));
  for (; n >= 16 * kWays; n -= 16 * kWays, p += 16 * kWays)
    for (std::size_t j = 0; j < kWays; ++j) acc[j] = fold(acc[j], k_ways, load_reversed(p + 16 * j));

  const __m128i k_one = constants(fold_by(128));
  __m128i a = acc[0];
  for (std::size_t j = 1; j < kWays; ++j) a = fold(a, k_one, acc[j]);
  for (; n >= 16; n -= 16, p += 16) a = fold(a, k_one, load_reversed(p));

  alignas(16) std::uint8_t rest[16];
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(a, reverse));
  return crc_sliced(crc_sliced(0, rest), {p, n});
}

}  // namespace quarnel::cipher
