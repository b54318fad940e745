// Lets the component move a real progress bar. A file operation runs inside
// its click handler on the window's thread, so each position is also the
// moment the window handles its pending events: paints, and a close asked
// for by the window system (which the window refuses while it works). The
// user's input to the window is dropped by the window's filter.
#pragma once

#include <quarnel/progress_bar.h>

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
