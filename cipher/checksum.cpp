#include "cipher/checksum.h"

#include "base/bytes.h"
#include "cipher/checksum_fold.h"
#include "cipher/cpu_features.h"

namespace quarnel::cipher {
namespace {

// tables[k][n]: the CRC of byte n followed by k zero bytes, so that eight
// input bytes fold in with eight independent lookups.
consteval std::array<std::array<std::uint32_t, 256>, 8> make_slicing_tables() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  t[0] = make_crc_table();
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] << 8) ^ t[0][t[k - 1][n] >> 24];
  return t;
}

constexpr auto kSlicing = make_slicing_tables();

}  // namespace

std::uint32_t crc_reference(std::uint32_t crc, std::span<const std::uint8_t> data) {
  for (std::uint8_t byte : data) {
    crc ^= std::uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = times_x(crc);
  }
  return crc;
}

std::uint32_t crc_bytewise(std::uint32_t crc, std::span<const std::uint8_t> data) {
  const auto& table = kSlicing[0];
  for (std::uint8_t byte : data) crc = table[((crc >> 24) ^ byte) & 0xFF] ^ (crc << 8);
  return crc;
}

std::uint32_t crc_sliced(std::uint32_t crc, std::span<const std::uint8_t> data) {
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  for (; n >= 8; n -= 8, p += 8) {
    // The first four bytes meet the register; the last four only shift in.
    const std::uint32_t hi = crc ^ (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                    std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]});
    crc = kSlicing[7][hi >> 24] ^ kSlicing[6][(hi >> 16) & 0xFF] ^ kSlicing[5][(hi >> 8) & 0xFF] ^
          kSlicing[4][hi & 0xFF] ^ kSlicing[3][p[4]] ^ kSlicing[2][p[5]] ^ kSlicing[1][p[6]] ^
          kSlicing[0][p[7]];
  }
  return crc_bytewise(crc, {p, n});
}

namespace {

CrcRoutine fastest_crc() {
#if defined(QUARNEL_HAVE_CLMUL)
  const CpuFeatures& cpu = cpu_features();
  if (cpu.vpclmul) return crc_vpclmul;
  if (cpu.pclmul) return crc_pclmul;
#endif
  return crc_sliced;
}

// a·b mod P, one bit of b at a time (Horner's rule, reducing as it goes).
std::uint32_t multiply_mod(std::uint32_t a, std::uint32_t b) {
  std::uint32_t r = 0;
  for (int bit = 31; bit >= 0; --bit) {
    r = times_x(r);
    if ((b >> bit) & 1) r ^= a;
  }
  return r;
}

// x^(8·bytes) mod P by repeated squaring, starting from x^8.
std::uint32_t x_pow_bytes(std::uint64_t bytes) {
  std::uint32_t result = 1, power = 1u << 8;
  for (; bytes != 0; bytes >>= 1) {
    if (bytes & 1) result = multiply_mod(result, power);
    power = multiply_mod(power, power);
  }
  return result;
}

}  // namespace

std::uint32_t crc_update(std::uint32_t crc, std::span<const std::uint8_t> data) {
  static const CrcRoutine routine = fastest_crc();
  return routine(crc, data);
}

std::vector<CrcPath> crc_paths() {
  std::vector<CrcPath> paths{{"bytewise", crc_bytewise}, {"sliced", crc_sliced}};
#if defined(QUARNEL_HAVE_CLMUL)
  if (cpu_features().pclmul) paths.push_back({"pclmul", crc_pclmul});
  if (cpu_features().vpclmul) paths.push_back({"vpclmul", crc_vpclmul});
#endif
  return paths;
}

std::uint32_t crc_combine(std::uint32_t crc_a, std::uint32_t crc_b_from_zero, std::uint64_t length_b) {
  return crc_combine(crc_a, crc_b_from_zero, crc_shift_for(length_b));
}

CrcShift crc_shift_for(std::uint64_t length) {
  return {x_pow_bytes(length)};
}

std::uint32_t crc_combine(std::uint32_t crc_a, std::uint32_t crc_b_from_zero, CrcShift shift_b) {
  return multiply_mod(crc_a, shift_b.factor) ^ crc_b_from_zero;
}

}  // namespace quarnel::cipher
