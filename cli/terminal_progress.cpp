#include "cli/terminal_progress.h"

#include <cstdio>

namespace quarnel::cli {

void TerminalProgress::Position(std::int32_t value) {
  const int percent = value < 0 ? 0 : value > 100 ? 100 : static_cast<int>(value);
  if (percent == shown_) return;
  shown_ = percent;
  constexpr int kWidth = 40;
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < percent * kWidth / 100 ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
  std::fflush(stderr);
}

void TerminalProgress::Finish() {
  if (shown_ < 0) return;
  std::fprintf(stderr, "\r%*s\r", 47, "");
  std::fflush(stderr);
  shown_ = -1;
}

}  // namespace quarnel::cli
