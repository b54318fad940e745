// Progress for a program that reads standard error: one JSON object a line,
// {"progress": {"file", "done_bytes", "total_bytes", "bytes_per_second",
// "eta_seconds"}}, in plain bytes. At most ten ticks a second, each with a
// line for every file running and one with "file": null for the whole
// command; and a line as each file ends.
#pragma once

#include <quarnel/progress_bar.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/json_output.h"

namespace quarnel::cli {

class JsonProgress {
 public:
  // Over the files `files` whose input sizes are `sizes` (0 for a file that
  // does not run); `show` false writes nothing. Without `sizes_known` (a
  // stream) the whole command's total is null until its operation knows it.
  JsonProgress(const std::vector<std::string>& files, const std::vector<std::uintmax_t>& sizes, bool show,
               bool sizes_known = true);
  ~JsonProgress();  // the whole command's last line
  JsonProgress(const JsonProgress&) = delete;
  JsonProgress& operator=(const JsonProgress&) = delete;

  // The sink of file `i`, for its component; none when nothing is shown.
  TByteProgress* part(std::size_t i);

  // File `i` has ended: its last line.
  void file_ended(std::size_t i);

  // One progress object: `file` null for the whole command, `total` null
  // when it is not known (standard input); the rate and the time left from
  // `seconds` since the start.
  static JsonObject line(const std::optional<std::string>& file, std::int64_t done,
                         std::optional<std::int64_t> total, double seconds);

 private:
  class Part;
  using Clock = std::chrono::steady_clock;
  // The total of a file whose operation has not begun.
  static constexpr std::int64_t kNoTotal = std::numeric_limits<std::int64_t>::min();
  // One file's figures. Its own thread stores them at every chunk without
  // the lock, so that files running side by side do not queue for it; a
  // tick reads them under the lock.
  struct FileState {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{kNoTotal};  // the operation's own, once it has begun
    std::atomic<bool> started{false};           // `start` is set
    Clock::time_point start{};                  // written once, before `started`
    bool ended = false;                         // with the lock held
  };
  void advance(std::size_t i, std::int64_t done, std::int64_t total);
  void begin(FileState& f, Clock::time_point now);                    // on the file's own thread
  std::string file_line(std::size_t i, Clock::time_point now) const;  // the lock held or on i's thread
  std::string whole_line(Clock::time_point now) const;                // with the lock held
  void send(std::unique_lock<std::mutex>& hold);                      // `pending_` out

  bool show_;
  bool sizes_known_;
  std::vector<std::string> files_;
  std::vector<std::uintmax_t> sizes_;
  std::vector<std::unique_ptr<Part>> parts_;
  std::unique_ptr<FileState[]> state_;
  std::size_t count_;
  // Lines go out in the order they were added to `pending_`, by one
  // thread at a time, which takes along what others add meanwhile: a file
  // that ends while lines are being written does not wait for the write.
  std::mutex lock_;
  std::string pending_;   // with the lock held
  bool writing_ = false;  // with the lock held
  Clock::time_point start_ = Clock::now();
  // Nanoseconds from `start_` to the last tick; far back before the first,
  // so that the first chunk ticks at once.
  std::atomic<std::int64_t> ticked_at_{std::numeric_limits<std::int64_t>::min() / 2};
};

}  // namespace quarnel::cli
