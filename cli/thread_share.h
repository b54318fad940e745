// How many files of a command run at once, and the threads each one gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace quarnel::cli {

// Files at a time without -j: one per processor. Small files need no more
// to keep the device busy, since the outputs of many wait for one pass that
// puts them on the device together (see placement_batch).
std::size_t default_jobs(unsigned processors);

// The thread count of each file's component when `at_once` files run
// together: -t if given; 0 (every processor) for a single file; otherwise
// the processors shared out among the files.
std::int32_t threads_per_file(const std::optional<std::int32_t>& threads, unsigned processors,
                              std::size_t at_once);

// The outputs that wait at most, for the whole command, for passes that
// put them on the device together and then name them. Each keeps two
// files open, itself and its folder; a pass is cheapest once every file's data is written, as the
// device's writes of the outputs' own records then meet no new ones.
inline constexpr std::size_t kMostWaitingOutputs = 4096;

// How many outputs each of `at_once` components lets wait for one pass:
// for the whole command at most kMostWaitingOutputs and a third of the
// `open_files` the process may have open.
std::size_t placement_batch(std::size_t at_once, std::size_t open_files);

// The indices 0 .. count-1, each handed out once, from both ends: takers
// from the front get them in order, takers from the back in reverse order.
// Files next to each other in a walk share a folder, and a folder takes
// its new names one at a time; files taken from both ends have their
// outputs made and named in two folders at once.
class TakenFromBothEnds {
 public:
  explicit TakenFromBothEnds(std::size_t count) : back_(count) {}
  // False once every index has been taken.
  bool take(bool from_back, std::size_t& index);

 private:
  std::mutex lock_;
  std::size_t front_ = 0, back_;
};

// Calls `work` for each of 0 .. count-1, on as many threads as there are
// processors (this one among them) when there are enough calls to share,
// and returns when all have been made. For calls that mostly wait on the
// system (a small file opened, a name looked up): each is independent.
// At most `most_threads` threads, the caller's included.
void on_several_threads(std::size_t count, const std::function<void(std::size_t)>& work,
                        std::size_t most_threads = static_cast<std::size_t>(-1));

}  // namespace quarnel::cli
