#include "demo/progress_bar_adapter.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <algorithm>

void ProgressBarAdapter::Position(std::int32_t value) {
  FBar->setValue(std::clamp(value, FBar->minimum(), FBar->maximum()));
  // Paints the bar and whatever else of the window needs it (an uncovered
  // area, the status), and takes a request to close the window, so that
  // the window can answer it at once. Keystrokes and clicks to the window
  // are dropped by its filter while the operation runs.
  QCoreApplication::processEvents();
}
