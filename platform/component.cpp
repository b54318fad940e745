#include <quarnel/component.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace quarnel::platform {

// What a component keeps beyond its owner, name and tag.
struct ComponentState {
  std::vector<TComponent*> owned;
};

}  // namespace quarnel::platform

namespace {

using quarnel::platform::ComponentState;

// The state of `slot`, made and published on first use: of two threads
// making it at once, one's is kept and the other's dropped.
ComponentState& state_of(std::atomic<ComponentState*>& slot) {
  ComponentState* now = slot.load(std::memory_order_acquire);
  if (now != nullptr) return *now;
  auto made = std::make_unique<ComponentState>();
  if (slot.compare_exchange_strong(now, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return *made.release();
  return *now;
}

}  // namespace

TComponent::TComponent(TComponent* Owner) : FOwner(Owner) {
  if (FOwner) state_of(FOwner->FAdded).owned.push_back(this);
}

TComponent::~TComponent() {
  // Owned components go last-created first; each one leaves the list as it
  // is destroyed, so take them off the back one at a time.
  if (ComponentState* mine = FAdded.load(std::memory_order_acquire)) {
    while (!mine->owned.empty()) delete mine->owned.back();
    delete mine;
  }
  if (FOwner) {
    auto& siblings = state_of(FOwner->FAdded).owned;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

int TComponent::ComponentCount() const {
  const ComponentState* mine = FAdded.load(std::memory_order_acquire);
  return mine != nullptr ? static_cast<int>(mine->owned.size()) : 0;
}

TComponent* TComponent::Components(int index) const {
  static const ComponentState kNone;
  const ComponentState* mine = FAdded.load(std::memory_order_acquire);
  return (mine != nullptr ? *mine : kNone).owned.at(static_cast<std::size_t>(index));
}

void TComponent::Loaded() {}
