// The component's fields that its public header holds as storage, seen
// through their own types. Every source of the component and the tests'
// inspector reach them only through these accessors.
#pragma once

#include <quarnel/quarnel.h>

#include <new>

#include "cipher/block_core.h"
#include "cipher/key_schedule.h"

// CipherState, TQuarnelKey and TCipherBlock are arrays of bytes and words
// that may live in any suitably aligned storage of their size.
static_assert(alignof(quarnel::CipherState) <= alignof(std::uint32_t));
static_assert(alignof(quarnel::TQuarnelKey) <= alignof(std::uint32_t));
static_assert(alignof(quarnel::TCipherBlock) <= alignof(std::uint32_t));

inline quarnel::CipherState& TQuarnel::Boxes() {
  static_assert(sizeof(FBoxes) == sizeof(quarnel::CipherState) &&
                sizeof(FKey) == sizeof(quarnel::TQuarnelKey) &&
                sizeof(FCBCVal) == sizeof(quarnel::TCipherBlock));
  return *std::launder(reinterpret_cast<quarnel::CipherState*>(FBoxes));
}
inline const quarnel::CipherState& TQuarnel::Boxes() const {
  return *std::launder(reinterpret_cast<const quarnel::CipherState*>(FBoxes));
}
inline quarnel::TQuarnelKey& TQuarnel::KeyBytes() {
  return *std::launder(reinterpret_cast<quarnel::TQuarnelKey*>(FKey));
}
inline const quarnel::TQuarnelKey& TQuarnel::KeyBytes() const {
  return *std::launder(reinterpret_cast<const quarnel::TQuarnelKey*>(FKey));
}
inline quarnel::TCipherBlock& TQuarnel::Chain() {
  return *std::launder(reinterpret_cast<quarnel::TCipherBlock*>(FCBCVal));
}
inline const quarnel::TCipherBlock& TQuarnel::Chain() const {
  return *std::launder(reinterpret_cast<const quarnel::TCipherBlock*>(FCBCVal));
}
