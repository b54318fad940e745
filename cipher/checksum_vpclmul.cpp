// Checksum folding on 256-bit registers (VPCLMULQDQ, AVX2): two 128-bit
// pieces per register, each folded exactly as in the 128-bit path.
#include <immintrin.h>

#include "cipher/checksum_fold.h"

namespace quarnel::cipher {
namespace {

inline __m256i load_reversed(const std::uint8_t* p) {
  const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,  //
                                           15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), reverse);
}

inline __m256i fold(__m256i a, __m256i k, __m256i next) {
  return _mm256_xor_si256(
      _mm256_xor_si256(_mm256_clmulepi64_epi128(a, k, 0x00), _mm256_clmulepi64_epi128(a, k, 0x11)), next);
}

inline __m128i fold(__m128i a, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)),
                       next);
}

// Registers of two pieces each; eight keep the multipliers busy.
constexpr std::size_t kRegisters = 8;
constexpr std::size_t kStep = 32 * kRegisters;

}  // namespace

std::uint32_t crc_vpclmul(std::uint32_t crc, std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  if (n < 2 * kStep) return crc_pclmul(crc, data);

  __m256i acc[kRegisters];
  for (std::size_t j = 0; j < kRegisters; ++j) acc[j] = load_reversed(p + 32 * j);
  acc[0] = _mm256_xor_si256(acc[0], _mm256_set_epi32(0, 0, 0, 0, static_cast<int>(crc), 0, 0, 0));
  p += kStep;
  n -= kStep;

  constexpr FoldConstants ks = fold_by(8 * kStep);
  const __m256i k_step = _mm256_set_epi64x(static_cast<long long>(ks.hi), static_cast<long long>(ks.lo),
                                           static_cast<long long>(ks.hi), static_cast<long long>(ks.lo));
  for (; n >= kStep; n -= kStep, p += kStep)
    for (std::size_t j = 0; j < kRegisters; ++j) acc[j] = fold(acc[j], k_step, load_reversed(p + 32 * j));

  // The pieces in message order, folded down to one; then what is left of
  // the message, 16 bytes at a time.
  constexpr FoldConstants k1 = fold_by(128);
  const __m128i k_one = _mm_set_epi64x(static_cast<long long>(k1.hi), static_cast<long long>(k1.lo));
  __m128i a = _mm256_castsi256_si128(acc[0]);
  a = fold(a, k_one, _mm256_extracti128_si256(acc[0], 1));
  for (std::size_t j = 1; j < kRegisters; ++j) {
    a = fold(a, k_one, _mm256_castsi256_si128(acc[j]));
    a = fold(a, k_one, _mm256_extracti128_si256(acc[j], 1));
  }
  const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  for (; n >= 16; n -= 16, p += 16)
    a = fold(a, k_one, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse));

  alignas(16) std::uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(a, reverse));
  return crc_sliced(crc_sliced(0, rest), {p, n});
}

}  // namespace quarnel::cipher
