// A range of a buffer for the cipher, when the parts of one call run apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/block_core.h"

namespace quarnel {

// Bytes of a buffer to pass through the cipher; chain and the checksums
// are the working fields of one range when ranges run apart.
struct CipherRange {
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  TCipherBlock chain;
  std::uint32_t crc_in = 0, crc_out = 0;
};

}  // namespace quarnel
