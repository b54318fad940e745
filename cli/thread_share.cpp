#include "cli/thread_share.h"

#include <quarnel/system.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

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

std::size_t placement_batch(std::size_t at_once, std::size_t open_files) {
  // Each waiting output holds two files open: itself and its folder.
  const std::size_t waiting = std::min(kMostWaitingOutputs, open_files / 3);
  return std::max<std::size_t>(waiting / std::max<std::size_t>(at_once, 1), 1);
}

bool TakenFromBothEnds::take(bool from_back, std::size_t& index) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (front_ == back_) return false;
  index = from_back ? --back_ : front_++;
  return true;
}

void on_several_threads(std::size_t count, const std::function<void(std::size_t)>& work,
                        std::size_t most_threads) {
  // Fewer calls than this each are not worth a thread.
  constexpr std::size_t kCallsPerThread = 64;
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  const std::size_t threads =
      std::min({std::size_t{quarnel::usable_processors()}, count / kCallsPerThread, most_threads});
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(take);
    } catch (const std::system_error&) {
      break;  // fewer threads: every call is still made
    }
  }
  take();
  for (std::thread& t : helpers) t.join();
}

}  // namespace quarnel::cli
