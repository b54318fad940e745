#include "platform/unfinished_files.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quarnel::platform {
namespace {

// A slot is free, being filled, or holds a name; a signal handler reads only
// slots that hold a name, so it never sees half a name.
enum : int { kFree = 0, kFilling = 1, kHolding = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char name[4096];
};

Slot slots[16];

}  // namespace

void note_unfinished(const std::string& name) {
  if (name.size() >= sizeof(Slot::name)) return;
  for (Slot& s : slots) {
    int expected = kFree;
    if (s.state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(s.name, name.c_str(), name.size() + 1);
      s.state.store(kHolding, std::memory_order_release);
      return;
    }
  }
}

void forget_unfinished(const std::string& name) {
  for (Slot& s : slots) {
    if (s.state.load(std::memory_order_acquire) == kHolding && name == s.name) {
      s.state.store(kFree, std::memory_order_release);
      return;
    }
  }
}

void remove_unfinished_files() {
  for (Slot& s : slots) {
    if (s.state.load(std::memory_order_acquire) != kHolding) continue;
#ifdef _WIN32
    ::DeleteFileA(s.name);
#else
    ::unlink(s.name);
#endif
    s.state.store(kFree, std::memory_order_release);
  }
}

}  // namespace quarnel::platform
