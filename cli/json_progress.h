// Progress for a program that reads standard error: one JSON object a line,
// {"progress": {"file", "done_bytes", "total_bytes", "bytes_per_second",
// "eta_seconds"}}, in plain bytes. At most ten ticks a second, each with a
// line for every file running and one with "file": null for the whole
// command; and a line as each file ends.
#pragma once

#include <quarnel/progress_bar.h>

#include <chrono>
#include <cstdint>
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
  struct FileState {
    std::int64_t done = 0;
    std::optional<std::int64_t> total;  // the operation's own, once it has begun
    std::chrono::steady_clock::time_point start{};
    bool started = false, ended = false;
  };
  void advance(std::size_t i, std::int64_t done, std::int64_t total);
  std::string file_line(std::size_t i,
                        std::chrono::steady_clock::time_point now) const;   // with the lock held
  std::string whole_line(std::chrono::steady_clock::time_point now) const;  // with the lock held

  bool show_;
  bool sizes_known_;
  std::vector<std::string> files_;
  std::vector<std::uintmax_t> sizes_;
  std::vector<std::unique_ptr<Part>> parts_;
  std::mutex lock_;
  std::vector<FileState> state_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point ticked_at_{};
};

}  // namespace quarnel::cli
