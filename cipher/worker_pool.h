// A few threads that a component keeps for its large calls. Created only
// when a caller asks for more than one thread, so an application that never
// does sees no thread of ours.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarnel {

class WorkerPool {
 public:
  // Starts `extra_threads` threads; the caller of run() is one more worker.
  explicit WorkerPool(unsigned extra_threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned workers() const { return static_cast<unsigned>(FThreads.size()) + 1; }

  // Runs job(0) .. job(count - 1), spread over the extra threads and the calling
  // thread, and returns when every one has finished.
  void run(std::size_t count, const std::function<void(std::size_t)>& job);

 private:
  void serve();
  void take_jobs(std::unique_lock<std::mutex>& lock);

  std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FDone;
  const std::function<void(std::size_t)>* FJob = nullptr;
  std::size_t FCount = 0, FNext = 0, FFinished = 0;
  std::uint64_t FGeneration = 0;
  bool FStop = false;
  std::vector<std::thread> FThreads;
};

}  // namespace quarnel
