// The component shell: construction defaults, properties and key setting.
#include <quarnel/quarnel.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "cipher/checksum.h"
#include "cipher/rounds.h"
#include "component/field_types.h"
#include "component/operation_support.h"
#include "component/waiting_outputs.h"
#include "container/layout.h"
#include "platform/processors.h"
#include "platform/worker_pool.h"

#ifndef QUARNEL_DEFAULT_KEY
#error "QUARNEL_DEFAULT_KEY is a build setting; configure the project with CMake"
#endif

TQuarnel::TQuarnel(TComponent* Owner) : TComponent(Owner) {
  // The table the checksum is defined by, built from the polynomial.
  static constexpr auto kCrcTable = quarnel::make_crc_table();
  std::copy(kCrcTable.begin(), kCrcTable.end(), CRCTable);
  SetBufferSize(8192);
  FCBCMode = true;
  SetKey(QUARNEL_DEFAULT_KEY);
}

// The key text, the key bytes and the keyed boxes go with the component.
TQuarnel::~TQuarnel() {
  quarnel::wipe(FKeyString.data(), FKeyString.size());
  quarnel::wipe(FKey, sizeof FKey);
  quarnel::wipe(FBoxes, sizeof FBoxes);
}

bool TQuarnel::Enter() {
  if (FBusy) return false;
  FBusy = true;
  return true;
}

// The writes made during the operation, each the last of its property, in
// the stored order and then the run-time ones.
void TQuarnel::Leave() {
  DeferredWrites w;
  {
    const std::lock_guard<std::mutex> hold(FDeferredLock);
    w = std::move(FDeferred);
    FDeferred = {};
    FBusy = false;
  }
  if (w.buffer_size) SetBufferSize(*w.buffer_size);
  if (w.cbc_mode) FCBCMode = *w.cbc_mode;
  if (w.key) {
    SetKey(*w.key);
    quarnel::wipe(w.key->data(), w.key->size());
  }
  if (w.progress_bar) FProgressBar = *w.progress_bar;
  if (w.thread_count) SetThreadCount(*w.thread_count);
  if (w.replace_existing) FReplaceExisting = *w.replace_existing;
  if (w.follow_output_links) FFollowOutputLinks = *w.follow_output_links;
  if (w.salvage) FSalvage = *w.salvage;
  if (w.defer_placement) FDeferPlacement = *w.defer_placement;
  if (w.keep_modification_time) FKeepModificationTime = *w.keep_modification_time;
}

namespace {

// Keeps `value` in `slot` for the end of the running operation and returns
// true, or returns false when no operation runs.
template <class T, class V>
bool defer(bool busy, std::mutex& lock, std::optional<T>& slot, V&& value) {
  if (!busy) return false;
  const std::lock_guard<std::mutex> hold(lock);
  slot = std::forward<V>(value);
  return true;
}

}  // namespace

void TQuarnel::BufferSize(std::int32_t value) {
  if (!defer(FBusy, FDeferredLock, FDeferred.buffer_size, value)) SetBufferSize(value);
}

void TQuarnel::CBCMode(bool value) {
  if (!defer(FBusy, FDeferredLock, FDeferred.cbc_mode, value)) FCBCMode = value;
}

void TQuarnel::Key(const std::string& value) {
  if (!FBusy) return SetKey(value);
  const std::lock_guard<std::mutex> hold(FDeferredLock);
  if (FDeferred.key) quarnel::wipe(FDeferred.key->data(), FDeferred.key->size());
  FDeferred.key.emplace(value, 0, quarnel::kMaxKeyLength);
}

void TQuarnel::ProgressBar(TProgressBar* value) {
  if (!defer(FBusy, FDeferredLock, FDeferred.progress_bar, value)) FProgressBar = value;
}

void TQuarnel::ThreadCount(std::int32_t value) {
  if (!defer(FBusy, FDeferredLock, FDeferred.thread_count, value)) SetThreadCount(value);
}

void TQuarnel::ReplaceExisting(bool value) {
  if (!defer(FBusy, FDeferredLock, FDeferred.replace_existing, value)) FReplaceExisting = value;
}

void TQuarnel::FollowOutputLinks(bool value) {
  if (!defer(FBusy, FDeferredLock, FDeferred.follow_output_links, value)) FFollowOutputLinks = value;
}

void TQuarnel::Salvage(bool value) {
  if (!defer(FBusy, FDeferredLock, FDeferred.salvage, value)) FSalvage = value;
}

void TQuarnel::DeferPlacement(bool value) {
  if (!defer(FBusy, FDeferredLock, FDeferred.defer_placement, value)) FDeferPlacement = value;
}

void TQuarnel::KeepModificationTime(bool value) {
  if (!defer(FBusy, FDeferredLock, FDeferred.keep_modification_time, value)) FKeepModificationTime = value;
}

std::int32_t TQuarnel::WaitingOutputs() const {
  return FWaiting ? static_cast<std::int32_t>(FWaiting->size()) : 0;
}

std::vector<TQuarnel::PlacedOutput> TQuarnel::PlaceOutputs() {
  if (FWaiting == nullptr || !Enter()) return {};
  const quarnel::component::ScopeExit leave([this] { Leave(); });
  return FWaiting->place_all();
}

bool TQuarnel::LeaveWaiting(quarnel::container::OutputFile& out, const std::string& name,
                            std::optional<std::int32_t> attributes) {
  if (!FDeferPlacement || !out.placeable()) return false;
  if (FWaiting == nullptr) FWaiting = std::make_unique<quarnel::component::WaitingOutputs>();
  FWaiting->add(out, name, attributes);
  return true;
}

void TQuarnel::SetThreadCount(std::int32_t value) {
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
  quarnel::wipe(FKeyString.data(), FKeyString.size());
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
