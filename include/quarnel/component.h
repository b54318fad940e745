// The base component: an owner, a name, a tag and the list of components it
// owns. Destroying an owner destroys what it owns; a component destroyed
// first leaves its owner's list.
//
// A component given an owner hands its lifetime to that owner, so it must be
// created with `new`; a component without an owner may live anywhere.
//
// The object's layout is part of the library's interface: the owner, the
// name and the tag, then one pointer to what else a component keeps (the
// list of what it owns), made when first needed. Members that read it are
// not inline, so that it may grow without a new SONAME.
#pragma once

#include <quarnel/export.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace quarnel::platform {
struct ComponentState;
}  // namespace quarnel::platform

class QUARNEL_CLASS_API TComponent {
 public:
  QUARNEL_MEMBER_API explicit TComponent(TComponent* Owner = nullptr);
  QUARNEL_MEMBER_API virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }

  const std::string& Name() const { return FName; }
  void Name(const std::string& value) { FName = value; }

  std::int64_t Tag() const { return FTag; }
  void Tag(std::int64_t value) { FTag = value; }

  QUARNEL_MEMBER_API int ComponentCount() const;
  // The owned component at `index`, from 0 in the order they were created;
  // std::out_of_range for any other index.
  QUARNEL_MEMBER_API TComponent* Components(int index) const;

  // Called by whoever applied the stored property values, once all are set.
  QUARNEL_MEMBER_API virtual void Loaded();

 private:
  TComponent* FOwner = nullptr;
  std::string FName;
  std::int64_t FTag = 0;
  // The owned components, made when the first one is given this owner and
  // published by one compare-exchange.
  std::atomic<quarnel::platform::ComponentState*> FAdded{nullptr};
};
