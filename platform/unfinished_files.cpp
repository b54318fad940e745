#include "platform/unfinished_files.h"

#include <atomic>
#include <cstring>
#include <new>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace quarnel::platform {
namespace {

// A slot is free, taken (being filled or emptied, or being removed by the
// handler), holds a name, or holds the name of a file the handler has
// removed. A name is written only into a slot its writer has taken from
// free, and read only from a slot that holds one: whoever holds the file
// then forgets it by its slot (the thread that noted it or one it handed
// the file to), and the handler takes it before it reads the name. The
// names are copies of their own, so that the table costs a few pages
// whatever its size: only noting and forgetting allocate and free.
enum : int { kFree = 0, kTaken = 1, kHolding = 2, kRemoved = 3 };

// As many as the tool ever has at once: 64 files written and the 4096
// outputs that wait for their passes (see TQuarnel::DeferPlacement). The
// states lie together, so that a look over all of them touches a few pages
// only.
constexpr int kSlots = 64 + 4096;
std::atomic<int> states[kSlots];
char* names[kSlots];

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
  char* copy = new (std::nothrow) char[name.size() + 1];
  if (copy == nullptr) return -1;
  std::memcpy(copy, name.c_str(), name.size() + 1);
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (states[i].compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
      names[i] = copy;
      states[i].store(kHolding, std::memory_order_release);
      return i;
    }
  }
  delete[] copy;
  return -1;
}

void forget_unfinished(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // A file the handler has removed meanwhile is forgotten the same way.
  // One it is removing now stays taken: the process is ending.
  int expected = kHolding;
  if (!states[slot].compare_exchange_strong(expected, kTaken, std::memory_order_acq_rel)) {
    if (expected != kRemoved ||
        !states[slot].compare_exchange_strong(expected, kTaken, std::memory_order_acq_rel))
      return;
  }
  delete[] names[slot];
  names[slot] = nullptr;
  states[slot].store(kFree, std::memory_order_release);
}

void remove_unfinished_files() {
  clearing.store(true);
  // A thread that is naming a file notes it within moments (its interrupts
  // are held meanwhile, so this never runs on it); at most a second is spent.
  for (int i = 0; i < 2000 && naming.load() != 0; ++i) pause_briefly();
  for (int i = 0; i < kSlots; ++i) {
    int expected = kHolding;
    if (!states[i].compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) continue;
#ifdef _WIN32
    ::DeleteFileA(names[i]);
#else
    ::unlink(names[i]);
#endif
    states[i].store(kRemoved, std::memory_order_release);
  }
}

void accept_unfinished_files_again() {
  clearing.store(false);
}

}  // namespace quarnel::platform
