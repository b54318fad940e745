#include "cli/terminal_progress.h"

#include <algorithm>
#include <cstdio>

#include "cli/messages.h"

namespace quarnel::cli {

// One file's share: its position as bytes of the whole.
class TerminalProgress::Part final : public TProgressBar {
 public:
  Part(TerminalProgress& owner, std::uintmax_t size) : owner_(owner), size_(size) {}
  void Position(std::int32_t value) override {
    const std::int32_t percent = std::clamp<std::int32_t>(value, 0, 100);
    // The size is split into hundreds and a remainder so that the product cannot overflow for a
    // huge file: 250 bytes at 50 percent give 2 * 50 + 50 * 50 / 100 = 125, and 100 percent gives
    // exactly the size.
    const std::uintmax_t bytes = size_ / 100 * static_cast<std::uintmax_t>(percent) +
                                 size_ % 100 * static_cast<std::uintmax_t>(percent) / 100;
    // Only forward: what was counted is never taken back.
    if (bytes > counted_) {
      owner_.advance(bytes - counted_);
      counted_ = bytes;
    }
  }

 private:
  TerminalProgress& owner_;
  std::uintmax_t size_;
  std::uintmax_t counted_ = 0;  // only the file's own thread touches it
};

TerminalProgress::TerminalProgress(const std::vector<std::uintmax_t>& sizes, Style style)
    : show_(style != Style::Off), lines_(style == Style::Lines) {
  for (const std::uintmax_t s : sizes) {
    parts_.push_back(std::make_unique<Part>(*this, s));
    total_ += s;
  }
  // Lines of their own need nothing cleared before a message.
  if (show_ && !lines_) set_line_writer(this);
}

TerminalProgress::~TerminalProgress() {
  if (!show_ || lines_) return;
  set_line_writer(nullptr);
  const std::lock_guard<std::mutex> hold(lock_);
  clear();
}

TProgressBar* TerminalProgress::part(std::size_t i) {
  return parts_[i].get();
}

void TerminalProgress::write_line(const std::string& line) {
  const std::lock_guard<std::mutex> hold(lock_);
  clear();
  std::fputs(line.c_str(), stderr);
  draw();
}

std::string TerminalProgress::figures(std::uintmax_t done, std::uintmax_t total, double seconds) {
  const int percent = total == 0 ? 100 : static_cast<int>(std::min<std::uintmax_t>(100, done * 100 / total));
  char s[64];
  int n = std::snprintf(s, sizeof s, " %3d%%", percent);
  if (seconds < 0.5 || done == 0)
    return std::string(s, static_cast<std::size_t>(n)) + "            --:-- left";
  const double rate = static_cast<double>(done) / seconds;
  // `done` is capped so that the unsigned difference cannot wrap below zero, and the 0.5 rounds to
  // the nearest second. With 100 of 300 MB done in 4 seconds, the rate is 25 MB/s and 8 seconds
  // are left.
  const auto left = static_cast<long long>(static_cast<double>(total - std::min(done, total)) / rate + 0.5);
  n += std::snprintf(s + n, sizeof s - static_cast<std::size_t>(n), " %7.1f MB/s ", rate / 1e6);
  if (left >= 3600) {
    std::snprintf(s + n, sizeof s - static_cast<std::size_t>(n), "%lld:%02lld:%02lld left", left / 3600,
                  left / 60 % 60, left % 60);
  } else {
    std::snprintf(s + n, sizeof s - static_cast<std::size_t>(n), "%2lld:%02lld left", left / 60, left % 60);
  }
  return s;
}

void TerminalProgress::advance(std::uintmax_t bytes) {
  if (!show_) return;
  const std::lock_guard<std::mutex> hold(lock_);
  done_ += bytes;
  // Ten times a second is enough for the eye, and for a slow terminal; a
  // log gets a line a second.
  const auto now = std::chrono::steady_clock::now();
  const auto interval = lines_ ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(100);
  if (done_ < total_ && now - drawn_at_ < interval) return;
  if (lines_ && done_ >= total_ && told_complete_) return;
  told_complete_ = done_ >= total_;
  draw();
}

void TerminalProgress::draw() {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  drawn_at_ = now;
  constexpr int kWidth = 30;
  const std::uintmax_t done = std::min(done_, total_);
  const int filled = total_ == 0 ? kWidth : static_cast<int>(done * kWidth / total_);
  // Appended piece by piece: GCC 12's optimiser warns falsely (-Wrestrict)
  // on the same line built by chained std::string additions.
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kWidth - filled), '.');
  line += ']';
  line += figures(done, total_, std::chrono::duration<double>(now - start_).count());
  if (lines_) {
    line += '\n';
  } else {
    drawn_width_ = line.size();
    line.insert(0, 1, '\r');
  }
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void TerminalProgress::clear() {
  if (drawn_width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_width_), "");
  drawn_width_ = 0;
}

}  // namespace quarnel::cli
