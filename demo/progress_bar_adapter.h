// Lets the component move a real progress bar. A file operation runs on the
// window's thread and processes no events, so each position is painted at
// once rather than left for an event loop that does not run until the end.
#pragma once

#include "platform/progress_bar.h"

class QProgressBar;

class ProgressBarAdapter final : public TProgressBar {
 public:
  explicit ProgressBarAdapter(QProgressBar* bar) : FBar(bar) {}

  // A decryption can report more than 100: such a position shows as a full
  // bar (the bar itself would ignore a value outside its range).
  void Position(std::int32_t value) override;

  QProgressBar* Bar() const { return FBar; }

 private:
  QProgressBar* FBar;
};
