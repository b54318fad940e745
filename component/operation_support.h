// Small helpers of the file operations.
#pragma once

#include <cstdint>
#include <utility>

namespace quarnel::container {

// The file operations read, cipher and write this many chunks at a time:
// from a buffer size of 8192 on, a batch is enough for one cipher call to
// spread over the worker threads, and it costs few system calls per megabyte.
inline constexpr std::int32_t kChunksPerBatch = 128;

// Runs `f` when the scope is left, on every return path.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

// Additions on the component's 32-bit counters wrap, as the counters of a
// container of more than 2 GiB do; never undefined.
inline std::int32_t wrap_add(std::int32_t a, std::int64_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace quarnel::container
