/*
 * Obtains and releases one block of bytes, either straight from the system's page calls or from
 * the heap. The constructor settles the source first, and take and give_back both branch on that
 * stored source, so a block goes back the way it came. A failed or zero-sized request ends as a
 * null pointer with size 0, which reset takes as nothing to free.
 */
#include "platform/large_area.h"

#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define QUARNEL_AREAS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNEL_AREAS_ON_HEAP 1
#endif
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace quarnel::platform {

namespace {

#if defined(QUARNEL_AREAS_ON_HEAP)
constexpr bool kOnHeap = true;
#else
constexpr bool kOnHeap = false;
#endif

std::uint8_t* take(std::size_t size, LargeArea::From from) {
  if (size == 0) return nullptr;
  // Heap bytes are left uninitialised, whereas fresh pages from the system read as zero.
  if (from == LargeArea::From::Heap) return new (std::nothrow) std::uint8_t[size];
#if defined(_WIN32)
  return static_cast<std::uint8_t*>(::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
#endif
}

void give_back(std::uint8_t* data, [[maybe_unused]] std::size_t size, LargeArea::From from) {
  if (from == LargeArea::From::Heap) {
    delete[] data;
    return;
  }
#if defined(_WIN32)
  ::VirtualFree(data, 0, MEM_RELEASE);
#else
  ::munmap(data, size);
#endif
}

}  // namespace

// from_ is declared first and so initialised first: take already sees the source after the
// sanitizer override.
LargeArea::LargeArea(std::size_t size, From from)
    : from_(kOnHeap ? From::Heap : from), data_(take(size, from_)), size_(data_ != nullptr ? size : 0) {}

LargeArea& LargeArea::operator=(LargeArea&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    // The source must travel with the pointer, or a later reset could hand a heap block to munmap.
    from_ = other.from_;
  }
  return *this;
}

void LargeArea::reset() {
  if (data_ != nullptr) give_back(data_, size_, from_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace quarnel::platform
