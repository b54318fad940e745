// A range of a buffer for the cipher, when the parts of one call run apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "cipher/block_core.h"

namespace quarnel {

// Bytes of a buffer to pass through the cipher; chain and the checksums
// are the working fields of one range when ranges run apart. One range to
// a cache line: threads update the fields of neighbouring ranges at once,
// and a line they shared would move between their processors at each update.
struct alignas(64) CipherRange {
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  cipher::TCipherBlock chain;
  std::uint32_t crc_in = 0, crc_out = 0;
};

// The file work that runs beside a cipher call: `count` jobs (reads and
// writes of disjoint parts of the files), each run once, on any thread and
// in any order; job(i) runs the i-th. With `writer_behind`, the output's
// writer runs on a thread of its own meanwhile and has fallen behind the
// cipher, and the call leaves it one of the threads' processors.
struct Beside {
  std::size_t count = 0;
  std::function<void(std::size_t)> job;
  bool writer_behind = false;
};

}  // namespace quarnel
