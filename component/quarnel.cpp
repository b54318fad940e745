// The component shell: construction defaults, properties and key setting.
#include <quarnel/quarnel.h>

#include <algorithm>
#include <cstddef>
#include <thread>

#include "cipher/checksum.h"
#include "cipher/rounds.h"
#include "cipher/worker_pool.h"
#include "component/field_types.h"
#include "container/layout.h"
#include "platform/processors.h"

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

namespace {

// Overwrites bytes that held key material, in a way the compiler keeps.
void wipe_bytes(void* p, std::size_t n) {
  volatile unsigned char* v = static_cast<unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace

// The key text, the key bytes and the keyed boxes go with the component.
TQuarnel::~TQuarnel() {
  wipe_bytes(FKeyString.data(), FKeyString.size());
  wipe_bytes(FKey, sizeof FKey);
  wipe_bytes(FBoxes, sizeof FBoxes);
}

void TQuarnel::ThreadCount(std::int32_t value) {
  constexpr auto kMost = quarnel::kMaxThreadCount;
  if (value == 0)
    value = static_cast<std::int32_t>(std::min<unsigned>(kMost, quarnel::platform::usable_processors()));
  value = std::clamp(value, std::int32_t{1}, kMost);
  if (value != FThreadCount) FWorkers.reset();  // the next large call starts the right number
  FThreadCount = value;
}

// The single-block routines take the state by its address, P[0], as one
// area of 1042 words. Defined before ExpandKey so that its 521 dependent
// encipherments are inlined and keep the halves in registers.
void TQuarnel::ASMEncipher(std::uint32_t& ulXleft, std::uint32_t& ulXright, const void* pBoxes) {
  quarnel::encipher_inline(*static_cast<const quarnel::CipherState*>(pBoxes), ulXleft, ulXright);
}

void TQuarnel::ASMDecipher(std::uint32_t& ulXleft, std::uint32_t& ulXright, const void* pBoxes) {
  quarnel::decipher_one(*static_cast<const quarnel::CipherState*>(pBoxes), ulXleft, ulXright);
}

void TQuarnel::InitialiseBoxes() {
  quarnel::initialise_boxes(Boxes());
}

void TQuarnel::ExpandKey() {
  InitialiseBoxes();
  quarnel::mix_key_and_refill(
      Boxes(), KeyBytes(),
      [](std::uint32_t& l, std::uint32_t& r, const quarnel::CipherState& s) { ASMEncipher(l, r, &s); });
}

void TQuarnel::SetKey(const std::string& NewKey) {
  // The old text is wiped before the new one takes its place, which may
  // be a new allocation; the new one is copied in place, with no temporary.
  wipe_bytes(FKeyString.data(), FKeyString.size());
  FKeyString.assign(NewKey, 0, quarnel::kMaxKeyLength);
  KeyBytes() = quarnel::fill_key(FKeyString);
  ExpandKey();
}

bool TQuarnel::GetWeakKey() const {
  return quarnel::has_repeated_box_entry(Boxes().FSBox);
}

void TQuarnel::SetBufferSize(std::int32_t NewSize) {
  using namespace quarnel::container;
  std::int32_t n = (NewSize / kBufferSizeStep) * kBufferSizeStep;  // truncates toward zero
  if (n < kMinBufferSize) n = kMinBufferSize;
  if (n > kMaxBufferSize) n = kMaxBufferSize;
  FBufferSize = n;
}
