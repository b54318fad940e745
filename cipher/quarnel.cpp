// The component shell: construction defaults, properties and key setting.
#include <quarnel/quarnel.h>

#include <algorithm>
#include <thread>

#include "cipher/checksum.h"
#include "cipher/worker_pool.h"

#ifndef QUARNEL_DEFAULT_KEY
#error "QUARNEL_DEFAULT_KEY is a build setting; configure the project with CMake"
#endif

TQuarnel::TQuarnel(TComponent* Owner) : TComponent(Owner) {
  // The table the checksum is defined by, built from the polynomial.
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n << 24;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x8000'0000u) ? (c << 1) ^ quarnel::CRCPolynomial : c << 1;
    CRCTable[n] = c;
  }
  SetBufferSize(8192);
  FCBCMode = true;
  SetKey(QUARNEL_DEFAULT_KEY);
}

TQuarnel::~TQuarnel() = default;

void TQuarnel::ThreadCount(std::int32_t value) {
  constexpr std::int32_t kMostThreads = 64;
  if (value == 0) value = static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  value = std::clamp(value, std::int32_t{1}, kMostThreads);
  if (value != FThreadCount) FWorkers.reset();  // the next large call starts the right number
  FThreadCount = value;
}

void TQuarnel::InitialiseBoxes() { quarnel::initialise_boxes(FBoxes); }

void TQuarnel::ExpandKey() { quarnel::expand_key(FBoxes, FKey); }

void TQuarnel::SetKey(const std::string& NewKey) {
  FKeyString = NewKey.substr(0, quarnel::kMaxKeyLength);
  FKey = quarnel::fill_key(FKeyString);
  ExpandKey();
}

bool TQuarnel::GetWeakKey() const { return quarnel::has_repeated_box_entry(FBoxes.FSBox); }

void TQuarnel::SetBufferSize(std::int32_t NewSize) {
  std::int32_t n = (NewSize / 512) * 512;  // truncates toward zero
  if (n < 1024) n = 1024;
  if (n > 65536) n = 65536;
  FBufferSize = n;
}

void TQuarnel::ASMEncipher(std::uint32_t& ulXleft, std::uint32_t& ulXright, const quarnel::CipherState* pBoxes) {
  quarnel::encipher_one(*pBoxes, ulXleft, ulXright);
}

void TQuarnel::ASMDecipher(std::uint32_t& ulXleft, std::uint32_t& ulXright, const quarnel::CipherState* pBoxes) {
  quarnel::decipher_one(*pBoxes, ulXleft, ulXright);
}
