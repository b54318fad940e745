#include "demo/progress_bar_adapter.h"

#include <QProgressBar>
#include <algorithm>

#include "demo/operation_thread.h"

namespace {
// The slots of the two kinds of progress among the steps the operation
// thread posts: only the latest of each is shown.
constexpr int kBarSlot = 1;
constexpr int kBytesSlot = 2;
}  // namespace

void ProgressBarAdapter::Position(std::int32_t value) {
  QProgressBar* bar = FBar;
  FThread->Post([bar, value] { bar->setValue(std::clamp(value, bar->minimum(), bar->maximum())); }, kBarSlot);
}

void ByteProgressAdapter::PlainBytes(std::int64_t done, std::int64_t total) {
  if (FSeen) FSeen(done, total);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
  FThread->Post([this, done, total, seconds] { FShow(done, total, seconds); }, kBytesSlot);
}
