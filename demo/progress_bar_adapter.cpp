#include "demo/progress_bar_adapter.h"

#include <QProgressBar>
#include <algorithm>

void ProgressBarAdapter::Position(std::int32_t value) {
  FBar->setValue(std::clamp(value, FBar->minimum(), FBar->maximum()));
  // The bar repaints by itself only when the change shows; every position
  // is painted now, without handling any other event.
  FBar->repaint();
}
