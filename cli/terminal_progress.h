// A progress bar drawn on stderr, driven by the component's positions.
#pragma once

#include <quarnel/progress_bar.h>

#include <cstdint>

namespace quarnel::cli {

class TerminalProgress final : public TProgressBar {
 public:
  // Positions above 100 (a decryption runs ahead of its plain size) show full.
  void Position(std::int32_t value) override;
  // Clears the bar's line.
  void Finish();

 private:
  int shown_ = -1;
};

}  // namespace quarnel::cli
