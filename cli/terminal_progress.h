// One progress bar on stderr for a whole command: the bytes of all its
// files, with the rate and the time left. Drawn in place on a terminal, or
// as a line at most once a second where standard error is a file or a
// pipe; the caller decides which, if any.
#pragma once

#include <quarnel/progress_bar.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quarnel::cli {

class TerminalProgress {
 public:
  enum class Style {
    Off,    // nothing is drawn
    Bar,    // redrawn in place ten times a second, messages above it
    Lines,  // the same words as a line of its own, at most once a second
  };

  // A bar over files of these sizes in bytes.
  TerminalProgress(const std::vector<std::uintmax_t>& sizes, Style style);
  ~TerminalProgress();  // clears the bar
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // The bar of file `i`, for its component; positions above 100 (a
  // decryption runs ahead of its plain size) count as 100.
  TProgressBar* part(std::size_t i);

  // Writes one line above the bar, which then stays below it.
  void write_line(const std::string& line);

  // The words after the bar: "  42%  123.4 MB/s  0:12 left".
  static std::string figures(std::uintmax_t done, std::uintmax_t total, double seconds);

 private:
  class Part;
  void advance(std::uintmax_t bytes);
  void draw();   // with the lock held
  void clear();  // with the lock held

  std::vector<std::unique_ptr<Part>> parts_;
  std::uintmax_t total_ = 0;
  bool show_;
  bool lines_;
  std::mutex lock_;
  std::uintmax_t done_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_at_{};
  std::size_t drawn_width_ = 0;  // 0: nothing on the line
  bool told_complete_ = false;   // a line has shown every byte done
};

}  // namespace quarnel::cli
