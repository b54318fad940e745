#include "demo/progress_bar_adapter.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <algorithm>

void ProgressBarAdapter::Position(std::int32_t value) {
  FBar->setValue(std::clamp(value, FBar->minimum(), FBar->maximum()));
  // Paints the bar and whatever else of the window needs it (an uncovered
  // area, the status); keystrokes and clicks stay queued.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
