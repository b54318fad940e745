// Lets the component move a real progress bar and report the plain bytes
// done. A file operation runs on the window's operation thread, where the
// component calls both sinks; each hands its latest value to the window's
// thread, which alone touches the controls.
#pragma once

#include <quarnel/progress_bar.h>

#include <chrono>
#include <cstdint>
#include <functional>

class QProgressBar;

namespace demo {
class TOperationThread;
}

class ProgressBarAdapter final : public TProgressBar {
 public:
  ProgressBarAdapter(QProgressBar* bar, demo::TOperationThread* thread) : FBar(bar), FThread(thread) {}

  // A decryption can report more than 100: such a position shows as a full
  // bar (the bar itself would ignore a value outside its range).
  void Position(std::int32_t value) override;

  QProgressBar* Bar() const { return FBar; }

 private:
  QProgressBar* FBar;
  demo::TOperationThread* FThread;
};

// The plain bytes done of the running file, for the percentage and the
// time left that the window shows beside the bar.
class ByteProgressAdapter final : public TByteProgress {
 public:
  using Shown = std::function<void(std::int64_t done, std::int64_t total, double seconds)>;
  using Seen = std::function<void(std::int64_t done, std::int64_t total)>;
  // `show` runs on the window's thread with the latest count and the
  // seconds since its file began; `seen` on the operation's thread with
  // every count, before the window hears of it.
  ByteProgressAdapter(demo::TOperationThread* thread, Shown show, Seen seen)
      : FThread(thread), FShow(std::move(show)), FSeen(std::move(seen)) {}

  // On the operation's thread, as a file's operation starts: its time
  // counts from now.
  void BeginFile() { FStart = std::chrono::steady_clock::now(); }
  void PlainBytes(std::int64_t done, std::int64_t total) override;

 private:
  demo::TOperationThread* FThread;
  Shown FShow;
  Seen FSeen;
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};
