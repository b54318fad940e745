#include "platform/worker_pool.h"

#ifdef __linux__
#include <pthread.h>
#endif

namespace quarnel::platform {
namespace {

// The workers carry a name of their own, so that a look at the process
// (top -H, /proc/PID/task/*/comm) tells them from every other thread. The
// creating thread names each, so that it has its name from the moment the
// pool exists, not only once it has first run.
void name_worker([[maybe_unused]] std::thread& t) {
#ifdef __linux__
  pthread_setname_np(t.native_handle(), kWorkerThreadName);
#endif
}

}  // namespace

WorkerPool::WorkerPool(unsigned extra_threads) {
  FThreads.reserve(extra_threads);
  try {
    for (unsigned i = 0; i < extra_threads; ++i) {
      FThreads.emplace_back([this] { serve(); });
      name_worker(FThreads.back());
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for still do all the work; none at all is
    // the caller alone.
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
  }
  FWake.notify_all();
  for (std::thread& t : FThreads) t.join();
}

void WorkerPool::take_jobs(std::unique_lock<std::mutex>& lock) {
  while (FNext < FCount) {
    const std::size_t index = FNext++;
    lock.unlock();
    (*FJob)(index);
    lock.lock();
    if (++FFinished == FCount) FDone.notify_all();
  }
}

void WorkerPool::serve() {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FWake.wait(lock, [&] { return FStop || FGeneration != seen; });
    if (FStop) return;
    seen = FGeneration;
    if (FTaking == FMostExtra) continue;
    ++FTaking;
    take_jobs(lock);
  }
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& job, std::size_t most_extra) {
  if (count == 0) return;
  std::unique_lock<std::mutex> lock(FLock);
  FJob = &job;
  FCount = count;
  FNext = 0;
  FFinished = 0;
  FMostExtra = most_extra;
  FTaking = 0;
  ++FGeneration;
  lock.unlock();
  FWake.notify_all();
  lock.lock();
  take_jobs(lock);
  FDone.wait(lock, [&] { return FFinished == FCount; });
  FJob = nullptr;
}

}  // namespace quarnel::platform
