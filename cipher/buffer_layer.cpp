// In-place buffer encryption with chaining and the two running checksums.
#include <cstddef>
#include <span>

#include "cipher/checksum.h"
#include "cipher/quarnel.h"

void TQuarnel::InitialiseCBCValue() {
  FCBCVal = {};
  FCRCPlain = quarnel::kChecksumSeed;
  FCRCEncrypted = quarnel::kChecksumSeed;
}

// The sliced path gives the bytes CRCTable defines; a test holds them together.
void TQuarnel::CalculateCRC(std::uint32_t& CRCAccum, const std::uint8_t* CBlock, std::int32_t BlockLen) const {
  if (BlockLen <= 0) return;
  CRCAccum = quarnel::crc_update(CRCAccum, {CBlock, static_cast<std::size_t>(BlockLen)});
}

void TQuarnel::EncryptBlock(void* Cblock, std::int32_t blocklen) {
  if (!FFileMode) InitialiseCBCValue();
  if (blocklen <= 0) return;
  auto* p = static_cast<std::uint8_t*>(Cblock);
  const std::size_t count = static_cast<std::size_t>(blocklen) / 8;
  CalculateCRC(FCRCPlain, p, blocklen);
  if (FCBCMode) {
    quarnel::encrypt_blocks_chained(FBoxes, p, count, FCBCVal);
  } else {
    quarnel::encrypt_blocks_plain(FBoxes, p, count);
  }
  CalculateCRC(FCRCEncrypted, p, blocklen);
}

void TQuarnel::DecryptBlock(void* Cblock, std::int32_t blocklen) {
  if (!FFileMode) InitialiseCBCValue();
  if (blocklen <= 0) return;
  auto* p = static_cast<std::uint8_t*>(Cblock);
  const std::size_t count = static_cast<std::size_t>(blocklen) / 8;
  CalculateCRC(FCRCEncrypted, p, blocklen);
  if (FCBCMode) {
    quarnel::decrypt_blocks_chained(FBoxes, p, count, FCBCVal);
  } else {
    quarnel::decrypt_blocks_plain(FBoxes, p, count);
  }
  CalculateCRC(FCRCPlain, p, blocklen);
}
