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

namespace quarnel::platform {

// The name each worker thread carries where the system names threads.
inline constexpr char kWorkerThreadName[] = "quarnel-worker";

class WorkerPool {
 public:
  // Starts `extra_threads` threads; the caller of run() is one more worker.
  explicit WorkerPool(unsigned extra_threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs job(0) .. job(count - 1), spread over the calling thread and at
  // most `most_extra` of the extra threads (all of them by default), and
  // returns when every one has finished. The others sit this run out, and
  // leave their processors to a thread of the caller's own.
  void run(std::size_t count, const std::function<void(std::size_t)>& job,
           std::size_t most_extra = static_cast<std::size_t>(-1));

 private:
  void serve();
  void take_jobs(std::unique_lock<std::mutex>& lock);

  std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FDone;
  const std::function<void(std::size_t)>* FJob = nullptr;
  std::size_t FCount = 0, FNext = 0, FFinished = 0;
  std::size_t FMostExtra = 0, FTaking = 0;  // the extra threads this run may have, and has
  std::uint64_t FGeneration = 0;
  bool FStop = false;
  std::vector<std::thread> FThreads;
};

}  // namespace quarnel::platform
