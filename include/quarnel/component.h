// The base component: an owner, a name, a tag and the list of components it
// owns. Destroying an owner destroys what it owns; a component destroyed
// first leaves its owner's list.
//
// A component given an owner hands its lifetime to that owner, so it must be
// created with `new`; a component without an owner may live anywhere.
#pragma once

#include <quarnel/export.h>

#include <cstdint>
#include <string>
#include <vector>

class QUARNEL_API TComponent {
 public:
  explicit TComponent(TComponent* Owner = nullptr);
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }

  const std::string& Name() const { return FName; }
  void Name(const std::string& value) { FName = value; }

  std::intptr_t Tag() const { return FTag; }
  void Tag(std::intptr_t value) { FTag = value; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(static_cast<std::size_t>(index)); }

  // Called by whoever applied the stored property values, once all are set.
  virtual void Loaded() {}

 private:
  TComponent* FOwner = nullptr;
  std::string FName;
  std::intptr_t FTag = 0;
  std::vector<TComponent*> FComponents;
};
