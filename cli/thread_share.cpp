#include "cli/thread_share.h"

#include <quarnel/limits.h>

#include <algorithm>

namespace quarnel::cli {

std::size_t default_jobs(unsigned processors, std::uintmax_t average_size) {
  constexpr std::uintmax_t kSmallFile = 64 << 10;
  constexpr std::size_t kSmallFilesPerProcessor = 8;
  if (average_size >= kSmallFile) return processors;
  // At most what -j takes.
  return std::min<std::size_t>(kMaxThreadCount, std::size_t{processors} * kSmallFilesPerProcessor);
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

}  // namespace quarnel::cli
