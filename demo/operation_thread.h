// The window's file operations run on a thread of their own, so that the
// window paints, shows the progress and takes Stop while a file is read,
// written, synced to the disk and given its name. What the work has to tell
// the window reaches it as steps run on the window's thread, in the order
// the work posted them; the work itself touches no control.
#pragma once

#include <QObject>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace demo {

class TOperationThread : public QObject {
  Q_OBJECT

 public:
  explicit TOperationThread(QObject* parent = nullptr);
  // Waits for running work: it must have been asked to stop before.
  ~TOperationThread() override;

  // On the window's thread: runs `work` on a new thread; once it has
  // returned and every step it posted has run, `finished` runs on the
  // window's thread. One work at a time.
  void Start(std::function<void()> work, std::function<void()> finished);
  // From the work's thread: runs `step` on the window's thread after the
  // steps posted before it. A step posted with a `slot` other than 0
  // replaces one of the same slot that has not run yet, in its place,
  // unless a step of no slot came after that one: a progress that the
  // window has not shown yet is worth nothing once a newer one comes.
  void Post(std::function<void()> step, int slot = 0);
  // On the window's thread: whether work was started and `finished` has
  // not run yet.
  bool Running() const { return FRunning; }
  // On the window's thread: blocks until the work has returned, and drops
  // the steps it posted and its `finished` (the window is going).
  void Wait();

 private slots:
  // On the window's thread, once for every wake-up the work posted.
  void RunPosted();

 private:
  struct Step {
    std::function<void()> run;
    int slot = 0;
  };
  std::thread FThread;
  std::function<void()> FFinished;
  bool FRunning = false;
  // What the work posted and the window has not run yet; FWoken is true
  // while a wake-up is on its way, so that a burst of posts wakes the
  // window once. Held under FLock: the work's thread and the window's.
  std::mutex FLock;
  std::vector<Step> FSteps;
  bool FWoken = false;
  bool FDone = false;  // the work has returned
};

}  // namespace demo
