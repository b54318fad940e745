#include "demo/operation_thread.h"

#include <QMetaObject>
#include <utility>

namespace demo {

TOperationThread::TOperationThread(QObject* parent) : QObject(parent) {}

TOperationThread::~TOperationThread() {
  Wait();
}

void TOperationThread::Start(std::function<void()> work, std::function<void()> finished) {
  Wait();
  FFinished = std::move(finished);
  FRunning = true;
  {
    const std::lock_guard<std::mutex> hold(FLock);
    FDone = false;
  }
  FThread = std::thread([this, work = std::move(work)] {
    work();
    const std::lock_guard<std::mutex> hold(FLock);
    FDone = true;
    if (!FWoken) {
      FWoken = true;
      // By name: the wake-up is made and queued by the toolkit alone, and
      // what it carries to the window is under FLock.
      QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
    }
  });
}

void TOperationThread::Post(std::function<void()> step, int slot) {
  const std::lock_guard<std::mutex> hold(FLock);
  bool replaced = false;
  // Only a step posted after every step of no slot is replaced, so that
  // no progress overtakes the step that began its file.
  for (auto s = FSteps.rbegin(); slot != 0 && s != FSteps.rend() && s->slot != 0; ++s) {
    if (s->slot == slot) {
      s->run = std::move(step);
      replaced = true;
      break;
    }
  }
  if (!replaced) FSteps.push_back({std::move(step), slot});
  if (!FWoken) {
    FWoken = true;
    QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
  }
}

void TOperationThread::RunPosted() {
  std::vector<Step> steps;
  bool done = false;
  {
    const std::lock_guard<std::mutex> hold(FLock);
    steps.swap(FSteps);
    FWoken = false;
    done = FDone;
  }
  for (Step& s : steps) s.run();
  if (!done || !FRunning) return;
  // The work has returned; its thread ends at once.
  if (FThread.joinable()) FThread.join();
  FRunning = false;
  std::function<void()> finished = std::move(FFinished);
  FFinished = nullptr;
  if (finished) finished();
}

void TOperationThread::Wait() {
  if (FThread.joinable()) FThread.join();
  const std::lock_guard<std::mutex> hold(FLock);
  FSteps.clear();
  FRunning = false;
  FFinished = nullptr;
}

}  // namespace demo
