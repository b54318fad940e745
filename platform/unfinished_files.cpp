#include "platform/unfinished_files.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace quarnel::platform {
namespace {

// A slot is free, taken (being filled, or being removed by the handler), or
// holds a name. A name is written only into a slot its writer has taken
// from free, and read only from a slot that holds one: the holder forgets
// it by its slot, and the handler takes it before it reads the name.
enum : int { kFree = 0, kTaken = 1, kHolding = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char name[4096];
};

Slot slots[64];

// Threads between the creation of a named file and its note, and whether
// an interrupt is clearing the table: a clearing waits for the names in the
// making, and no name is made while it runs.
std::atomic<int> naming{0};
std::atomic<bool> clearing{false};

void pause_briefly() {
#ifdef _WIN32
  ::Sleep(1);
#else
  const struct timespec t = {0, 500'000};
  ::nanosleep(&t, nullptr);
#endif
}

}  // namespace

bool begin_naming() {
  naming.fetch_add(1);
  if (!clearing.load()) return true;
  naming.fetch_sub(1);
  return false;
}

void end_naming() {
  naming.fetch_sub(1);
}

int note_unfinished(const std::string& name) {
  if (name.size() >= sizeof(Slot::name)) return -1;
  for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
    Slot& s = slots[i];
    int expected = kFree;
    if (s.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
      std::memcpy(s.name, name.c_str(), name.size() + 1);
      s.state.store(kHolding, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void forget_unfinished(int slot) {
  if (slot < 0 || slot >= static_cast<int>(std::size(slots))) return;
  // When the handler has taken the slot meanwhile, it removes the file and
  // the slot stays taken: the process is ending.
  int expected = kHolding;
  slots[slot].state.compare_exchange_strong(expected, kFree, std::memory_order_release);
}

void remove_unfinished_files() {
  clearing.store(true);
  // A thread that is naming a file notes it within moments (its interrupts
  // are held meanwhile, so this never runs on it); at most a second is spent.
  for (int i = 0; i < 2000 && naming.load() != 0; ++i) pause_briefly();
  for (Slot& s : slots) {
    int expected = kHolding;
    if (!s.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) continue;
#ifdef _WIN32
    ::DeleteFileA(s.name);
#else
    ::unlink(s.name);
#endif
    s.state.store(kFree, std::memory_order_release);
  }
}

void accept_unfinished_files_again() {
  clearing.store(false);
}

}  // namespace quarnel::platform
