// A work area of many megabytes, taken from the system directly or from the
// heap. One from the system goes back to it the moment it is freed; the heap
// keeps a freed block that lies below one still in use and gives them all
// back at once when the last goes, which for the four areas of a file
// operation with a writer of its own came to milliseconds of freed pages
// after the last write, with nothing left to run beside. The heap, for its
// part, may keep a few areas' pages for the next operation in the process.
//
// Under AddressSanitizer every area comes from the heap, whose bounds it checks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::platform {

class LargeArea {
 public:
  enum class From { System, Heap };
  LargeArea() = default;
  // `size` bytes, or none (get() null) when there is no room for them.
  explicit LargeArea(std::size_t size, From from = From::System);
  ~LargeArea() { reset(); }
  LargeArea(LargeArea&& other) noexcept : from_(other.from_), data_(other.data_), size_(other.size_) {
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
  From from_ = From::System;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace quarnel::platform
