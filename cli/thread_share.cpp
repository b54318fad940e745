#include "cli/thread_share.h"

#include <algorithm>

namespace quarnel::cli {

std::size_t default_jobs(unsigned processors) {
  return std::max(1u, processors);
}

std::int32_t threads_per_file(const std::optional<std::int32_t>& threads, unsigned processors,
                              std::size_t at_once) {
  // One thread each when there are as many files as processors, the share
  // rounded up otherwise. A file's threads wait on its reads and writes
  // part of the time (in a chained encryption a second thread does
  // nothing else), so a share of 15 processors among 8 files is 2 each.
  return threads ? *threads
         : at_once == 1
             ? 0
             : static_cast<std::int32_t>(std::max<std::size_t>(1, (processors + at_once - 1) / at_once));
}

std::size_t placement_batch(std::size_t at_once) {
  constexpr std::size_t kMostWaiting = 512, kMostEach = 64;
  return std::clamp<std::size_t>(kMostWaiting / std::max<std::size_t>(at_once, 1), 1, kMostEach);
}

}  // namespace quarnel::cli
