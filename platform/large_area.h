// A work area of many megabytes, taken from the system directly rather than
// from the heap, so that it goes back to the system the moment it is freed.
// A heap keeps a freed block that lies below one still in use and gives
// them all back at once when the last goes: for the file operations' areas
// that came to milliseconds of freed pages at the very end, after the last
// write, where nothing else was left to run beside it.
//
// Under AddressSanitizer the areas come from the heap, whose bounds it checks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::platform {

class LargeArea {
 public:
  LargeArea() = default;
  // `size` bytes, or none (get() null) when the system has no room for them.
  explicit LargeArea(std::size_t size);
  ~LargeArea() { reset(); }
  LargeArea(LargeArea&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  LargeArea& operator=(LargeArea&& other) noexcept;
  LargeArea(const LargeArea&) = delete;
  LargeArea& operator=(const LargeArea&) = delete;

  std::uint8_t* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }
  // Gives the area back; it holds none afterwards.
  void reset();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace quarnel::platform
