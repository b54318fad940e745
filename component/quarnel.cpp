// The component shell: construction defaults, properties and key setting.
#include <quarnel/quarnel.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "cipher/checksum.h"
#include "cipher/rounds.h"
#include "component/operation_support.h"
#include "component/operations.h"
#include "container/layout.h"
#include "container/output_file.h"
#include "platform/processors.h"
#include "platform/worker_pool.h"

#ifndef QUARNEL_DEFAULT_KEY
#error "QUARNEL_DEFAULT_KEY is a build setting; configure the project with CMake"
#endif

TQuarnel::TQuarnel(TComponent* Owner) : TComponent(Owner) {
  // The table the checksum is defined by, built from the polynomial.
  static constexpr auto kCrcTable = quarnel::cipher::make_crc_table();
  std::copy(kCrcTable.begin(), kCrcTable.end(), CRCTable);
  SetBufferSize(8192);
  FCBCMode = true;
  SetKey(QUARNEL_DEFAULT_KEY);
}

// The key text, the key bytes and the keyed boxes go with the component,
// and then what it held beyond them.
TQuarnel::~TQuarnel() {
  quarnel::wipe(FKeyString.data(), FKeyString.size());
  quarnel::wipe(FKey, sizeof FKey);
  quarnel::wipe(FBoxes, sizeof FBoxes);
  quarnel::component::AddedState* added = FAdded.load(std::memory_order_acquire);
  if (added != nullptr) quarnel::wipe(added->FSecondKey.data(), added->FSecondKey.size());
  delete added;
}

namespace quarnel::component {

bool Operations::Enter(TQuarnel& q) {
  AddedState& x = added(q);
  if (x.FBusy) return false;
  // A Stop made while no operation ran is forgotten here.
  x.FStopRequested.store(false);
  x.FBusy = true;
  return true;
}

// The writes made during the operation, each the last of its property, in
// the stored order and then the run-time ones.
void Operations::Leave(TQuarnel& q) {
  AddedState& x = added(q);
  AddedState::DeferredWrites w;
  {
    const std::lock_guard<std::mutex> hold(x.FDeferredLock);
    w = std::move(x.FDeferred);
    x.FDeferred = {};
    x.FBusy = false;
  }
  // A container opened under the second form: the key as set again.
  if (x.FBoxesHoldSecond) {
    q.ExpandKey();
    x.FBoxesHoldSecond = false;
  }
  if (w.buffer_size) q.SetBufferSize(*w.buffer_size);
  if (w.cbc_mode) q.FCBCMode = *w.cbc_mode;
  if (w.key) {
    if (w.key_is_text)
      q.KeyFromText(*w.key);
    else
      q.SetKey(*w.key);
    wipe(w.key->data(), w.key->size());
  }
  if (w.progress_bar) q.FProgressBar = *w.progress_bar;
  if (w.byte_progress) x.FByteProgress = *w.byte_progress;
  if (w.thread_count) SetThreadCount(q, *w.thread_count);
  if (w.replace_existing) x.FReplaceExisting = *w.replace_existing;
  if (w.follow_output_links) x.FFollowOutputLinks = *w.follow_output_links;
  if (w.salvage) x.FSalvage = *w.salvage;
  if (w.defer_placement) x.FDeferPlacement = *w.defer_placement;
  if (w.keep_modification_time) x.FKeepModificationTime = *w.keep_modification_time;
  if (w.record_names_in_utf8) x.FRecordNamesInUtf8 = *w.record_names_in_utf8;
  if (w.accept_file_system_modes) x.FAcceptFileSystemModes = *w.accept_file_system_modes;
}

void Operations::SetThreadCount(TQuarnel& q, std::int32_t value) {
  constexpr auto kMost = kMaxThreadCount;
  if (value == 0) value = static_cast<std::int32_t>(std::min<unsigned>(kMost, platform::usable_processors()));
  value = std::clamp(value, std::int32_t{1}, kMost);
  AddedState& x = added(q);
  if (value != x.FThreadCount) x.FWorkers.reset();  // the next large call starts the right number
  x.FThreadCount = value;
}

void Operations::SetKeyForms(TQuarnel& q, const std::string& key, const std::string& second) {
  q.SetKey(key);  // which drops any second form
  if (second.empty()) return;
  AddedState& x = added(q);
  x.FSecondKey.assign(second, 0, kMaxKeyLength);
}

bool Operations::SecondFormOpens(TQuarnel& q, const std::uint8_t* check) {
  AddedState& x = added(q);
  if (x.FSecondKey.empty()) return false;
  // The second form's state in place of the key's, for this check and,
  // when it matches, for the rest of the operation.
  cipher::TQuarnelKey second = cipher::fill_key(x.FSecondKey);
  q.InitialiseBoxes();
  cipher::mix_key_and_refill(boxes(q), second,
                             [](std::uint32_t& l, std::uint32_t& r, const cipher::CipherState& s) {
                               TQuarnel::ASMEncipher(l, r, &s);
                             });
  wipe(second.b.data(), second.b.size());
  x.FBoxesHoldSecond = true;
  std::array<std::uint8_t, 8> area{};
  std::copy(check, check + 8, area.begin());
  BlockInPlace(q, false, area.data(), 8);
  if (area == container::kSignature) return true;
  q.ExpandKey();
  x.FBoxesHoldSecond = false;
  return false;
}

bool Operations::LeaveWaiting(TQuarnel& q, container::OutputFile& out, const std::string& name,
                              std::optional<std::int32_t> attributes) {
  AddedState& x = added(q);
  if (!x.FDeferPlacement || !out.placeable()) return false;
  if (x.FWaiting == nullptr) x.FWaiting = std::make_unique<WaitingOutputs>();
  x.FWaiting->add(out, name, attributes);
  return true;
}

}  // namespace quarnel::component

namespace {

using quarnel::component::AddedState;
using quarnel::component::Operations;

// Keeps `value` in `slot` for the end of the running operation and returns
// true, or returns false when no operation runs.
template <class T, class V>
bool defer(AddedState& x, std::optional<T> AddedState::DeferredWrites::*slot, V&& value) {
  if (!x.FBusy) return false;
  const std::lock_guard<std::mutex> hold(x.FDeferredLock);
  x.FDeferred.*slot = std::forward<V>(value);
  return true;
}

// Whether an operation of `q` runs, without making its added state.
bool busy(const TQuarnel& q) {
  return Operations::added_or_defaults(q).FBusy;
}

}  // namespace

bool TQuarnel::Busy() const {
  return busy(*this);
}

// From any thread: the state is made, if need be, by compare-exchange.
void TQuarnel::Stop() {
  Operations::added(*this).FStopRequested.store(true);
}

bool TQuarnel::WeakKey() const {
  return GetWeakKey();
}

const std::string& TQuarnel::OutputFileName() const {
  return Operations::added_or_defaults(*this).FOutputFileName;
}
const std::string& TQuarnel::StoredName() const {
  return Operations::added_or_defaults(*this).FStoredName;
}
std::int32_t TQuarnel::SystemError() const {
  return Operations::added_or_defaults(*this).FSystemError;
}
bool TQuarnel::SpoolFailed() const {
  return Operations::added_or_defaults(*this).FSpoolFailed;
}
std::int32_t TQuarnel::ThreadCount() const {
  return Operations::added_or_defaults(*this).FThreadCount;
}
TByteProgress* TQuarnel::ByteProgress() const {
  return Operations::added_or_defaults(*this).FByteProgress;
}
bool TQuarnel::ReplaceExisting() const {
  return Operations::added_or_defaults(*this).FReplaceExisting;
}
bool TQuarnel::FollowOutputLinks() const {
  return Operations::added_or_defaults(*this).FFollowOutputLinks;
}
bool TQuarnel::Salvage() const {
  return Operations::added_or_defaults(*this).FSalvage;
}
bool TQuarnel::DeferPlacement() const {
  return Operations::added_or_defaults(*this).FDeferPlacement;
}
bool TQuarnel::KeepModificationTime() const {
  return Operations::added_or_defaults(*this).FKeepModificationTime;
}
bool TQuarnel::RecordNamesInUtf8() const {
  return Operations::added_or_defaults(*this).FRecordNamesInUtf8;
}

void TQuarnel::BufferSize(std::int32_t value) {
  if (!busy(*this) || !defer(Operations::added(*this), &AddedState::DeferredWrites::buffer_size, value))
    SetBufferSize(value);
}

void TQuarnel::CBCMode(bool value) {
  if (!busy(*this) || !defer(Operations::added(*this), &AddedState::DeferredWrites::cbc_mode, value))
    FCBCMode = value;
}

void TQuarnel::Key(const std::string& value) {
  if (!busy(*this)) return SetKey(value);
  AddedState& x = Operations::added(*this);
  const std::lock_guard<std::mutex> hold(x.FDeferredLock);
  if (x.FDeferred.key) quarnel::wipe(x.FDeferred.key->data(), x.FDeferred.key->size());
  x.FDeferred.key.emplace(value, 0, quarnel::kMaxKeyLength);
  x.FDeferred.key_is_text = false;
}

void TQuarnel::KeyFromText(const std::string& text) {
  if (busy(*this)) {
    AddedState& x = Operations::added(*this);
    const std::lock_guard<std::mutex> hold(x.FDeferredLock);
    if (x.FDeferred.key) quarnel::wipe(x.FDeferred.key->data(), x.FDeferred.key->size());
    x.FDeferred.key.emplace(text);
    x.FDeferred.key_is_text = true;
    return;
  }
  quarnel::KeyTextForms forms = quarnel::key_text_forms(text);
  Operations::SetKeyForms(*this, forms.key, forms.second);
  quarnel::wipe(forms.key.data(), forms.key.size());
  quarnel::wipe(forms.second.data(), forms.second.size());
}

quarnel::KeyForm TQuarnel::MatchedKeyForm() const {
  return Operations::added_or_defaults(*this).FMatchedKeyForm;
}

void TQuarnel::ProgressBar(TProgressBar* value) {
  if (!busy(*this) || !defer(Operations::added(*this), &AddedState::DeferredWrites::progress_bar, value))
    FProgressBar = value;
}

void TQuarnel::ThreadCount(std::int32_t value) {
  if (!busy(*this) || !defer(Operations::added(*this), &AddedState::DeferredWrites::thread_count, value))
    Operations::SetThreadCount(*this, value);
}

// The run-time settings: a write while an operation runs waits for its
// end; any other is stored at once.
namespace {

template <class V>
void write_setting(TQuarnel& q, std::optional<V> AddedState::DeferredWrites::*slot, V AddedState::*field,
                   V value) {
  AddedState& x = Operations::added(q);
  if (!defer(x, slot, value)) x.*field = value;
}

}  // namespace

void TQuarnel::ByteProgress(TByteProgress* value) {
  write_setting(*this, &AddedState::DeferredWrites::byte_progress, &AddedState::FByteProgress, value);
}

void TQuarnel::ReplaceExisting(bool value) {
  write_setting(*this, &AddedState::DeferredWrites::replace_existing, &AddedState::FReplaceExisting, value);
}

void TQuarnel::FollowOutputLinks(bool value) {
  write_setting(*this, &AddedState::DeferredWrites::follow_output_links, &AddedState::FFollowOutputLinks,
                value);
}

void TQuarnel::Salvage(bool value) {
  write_setting(*this, &AddedState::DeferredWrites::salvage, &AddedState::FSalvage, value);
}

void TQuarnel::DeferPlacement(bool value) {
  write_setting(*this, &AddedState::DeferredWrites::defer_placement, &AddedState::FDeferPlacement, value);
}

void TQuarnel::AcceptFileSystemModes(bool value) {
  write_setting(*this, &AddedState::DeferredWrites::accept_file_system_modes,
                &AddedState::FAcceptFileSystemModes, value);
}

bool TQuarnel::AcceptFileSystemModes() const {
  return Operations::added_or_defaults(*this).FAcceptFileSystemModes;
}

void TQuarnel::KeepModificationTime(bool value) {
  write_setting(*this, &AddedState::DeferredWrites::keep_modification_time,
                &AddedState::FKeepModificationTime, value);
}

void TQuarnel::RecordNamesInUtf8(bool value) {
  write_setting(*this, &AddedState::DeferredWrites::record_names_in_utf8, &AddedState::FRecordNamesInUtf8,
                value);
}

std::int32_t TQuarnel::WaitingOutputs() const {
  const AddedState& x = Operations::added_or_defaults(*this);
  return x.FWaiting ? static_cast<std::int32_t>(x.FWaiting->size()) : 0;
}

std::vector<TQuarnel::PlacedOutput> TQuarnel::PlaceOutputs() {
  if (Operations::added_or_defaults(*this).FWaiting == nullptr || !Operations::Enter(*this)) return {};
  const quarnel::component::ScopeExit leave([this] { Operations::Leave(*this); });
  return Operations::added(*this).FWaiting->place_all();
}

// The single-block routines take the state by its address, P[0], as one
// area of 1042 words. Defined before ExpandKey so that its 521 dependent
// encipherments are inlined and keep the halves in registers.
void TQuarnel::ASMEncipher(std::uint32_t& ulXleft, std::uint32_t& ulXright, const void* pBoxes) {
  quarnel::cipher::encipher_inline(*static_cast<const quarnel::cipher::CipherState*>(pBoxes), ulXleft,
                                   ulXright);
}

void TQuarnel::ASMDecipher(std::uint32_t& ulXleft, std::uint32_t& ulXright, const void* pBoxes) {
  quarnel::cipher::decipher_one(*static_cast<const quarnel::cipher::CipherState*>(pBoxes), ulXleft, ulXright);
}

void TQuarnel::InitialiseBoxes() {
  quarnel::cipher::initialise_boxes(Operations::boxes(*this));
}

void TQuarnel::ExpandKey() {
  InitialiseBoxes();
  quarnel::cipher::mix_key_and_refill(Operations::boxes(*this), Operations::key_bytes(*this),
                                      [](std::uint32_t& l, std::uint32_t& r,
                                         const quarnel::cipher::CipherState& s) { ASMEncipher(l, r, &s); });
}

void TQuarnel::SetKey(const std::string& NewKey) {
  // The old text is wiped before the new one takes its place, which may
  // be a new allocation; the new one is copied in place, with no temporary.
  quarnel::wipe(FKeyString.data(), FKeyString.size());
  FKeyString.assign(NewKey, 0, quarnel::kMaxKeyLength);
  Operations::key_bytes(*this) = quarnel::cipher::fill_key(FKeyString);
  ExpandKey();
  // Key bytes set as they are have no second form.
  if (quarnel::component::AddedState* added = FAdded.load(std::memory_order_acquire); added != nullptr) {
    quarnel::wipe(added->FSecondKey.data(), added->FSecondKey.size());
    added->FSecondKey.clear();
  }
}

bool TQuarnel::GetWeakKey() const {
  return quarnel::cipher::has_repeated_box_entry(Operations::boxes(*this).FSBox);
}

void TQuarnel::SetBufferSize(std::int32_t NewSize) {
  using namespace quarnel::container;
  std::int32_t n = (NewSize / kBufferSizeStep) * kBufferSizeStep;  // truncates toward zero
  if (n < kMinBufferSize) n = kMinBufferSize;
  if (n > kMaxBufferSize) n = kMaxBufferSize;
  FBufferSize = n;
}
