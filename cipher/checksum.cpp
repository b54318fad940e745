#include "cipher/checksum.h"

#include "cipher/bytes.h"

namespace quarnel {
namespace {

// tables[k][n]: the CRC of byte n followed by k zero bytes, so that eight
// input bytes fold in with eight independent lookups.
consteval std::array<std::array<std::uint32_t, 256>, 8> make_slicing_tables() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  t[0] = make_crc_table();
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t n = 0; n < 256; ++n)
      t[k][n] = (t[k - 1][n] << 8) ^ t[0][t[k - 1][n] >> 24];
  return t;
}

constexpr auto kSlicing = make_slicing_tables();

}  // namespace

std::uint32_t crc_reference(std::uint32_t crc, std::span<const std::uint8_t> data) {
  for (std::uint8_t byte : data) {
    crc ^= std::uint32_t{byte} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000'0000u) ? (crc << 1) ^ CRCPolynomial : crc << 1;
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

std::uint32_t crc_update(std::uint32_t crc, std::span<const std::uint8_t> data) {
  return crc_sliced(crc, data);
}

}  // namespace quarnel
