// Small helpers of the file operations.
#pragma once

#include <cstdint>
#include <utility>

namespace quarnel::component {

// The file operations read, cipher and write this many chunks at a time:
// from a buffer size of 8192 on, a batch is enough for one cipher call to
// spread over the worker threads, and it costs few system calls per megabyte.
inline constexpr std::int32_t kChunksPerBatch = 128;

// A file of at most one batch is done on the calling thread: the cipher of
// one batch has nothing beside it to overlap with, and starting threads
// would cost more than the whole file. For the scope of a file operation's
// records, the component's thread count then reads 1 (which starts no
// worker) and is given back afterwards.
class OneBatchOnOneThread {
 public:
  OneBatchOnOneThread(std::int32_t& threads, std::int64_t plain_size, std::int32_t buffer_size)
      : threads_(threads), kept_(threads) {
    if (plain_size <= std::int64_t{kChunksPerBatch} * buffer_size) threads_ = 1;
  }
  ~OneBatchOnOneThread() { threads_ = kept_; }
  OneBatchOnOneThread(const OneBatchOnOneThread&) = delete;
  OneBatchOnOneThread& operator=(const OneBatchOnOneThread&) = delete;

 private:
  std::int32_t& threads_;
  std::int32_t kept_;
};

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

}  // namespace quarnel::component
