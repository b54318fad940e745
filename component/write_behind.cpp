/*
 * Passes pieces from the caller to one writer thread through queue_, and their follow-ups back
 * through to_settle_, both guarded by lock_. The writer writes with the lock released, then
 * signals done_; the caller picks up follow-ups and a failure in settle(). Without a thread,
 * hand_over() writes the piece and runs its follow-up before it returns, and no lock is taken.
 */
#include "component/write_behind.h"

#include <system_error>
#include <utility>

#ifdef __linux__
#include <pthread.h>
#endif

#include "platform/system_error.h"

namespace quarnel::component {

WriteBehind::WriteBehind(ByteSink& out, bool own_thread) : out_(out) {
  if (!own_thread) return;
  try {
    thread_ = std::thread([this] {
#ifdef __linux__
      pthread_setname_np(pthread_self(), kWriterThreadName);
#endif
      serve();
    });
  } catch (const std::system_error&) {
    // No thread to spare: the caller writes each piece as it hands it over.
  }
}

WriteBehind::~WriteBehind() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(lock_);
    queue_.clear();
  }
  stop();
}

void WriteBehind::stop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  work_.notify_all();
  thread_.join();
}

void WriteBehind::serve() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || (!queue_.empty() && !failed_); });
    // Looked at before the queue, so a stop abandons whatever is still queued; finish() therefore
    // waits for the last piece before it calls stop().
    if (stopping_) return;
    Piece piece = std::move(queue_.front());
    // The piece leaves the queue before it is written, so an empty queue does not mean that all is
    // written; written_ tells that.
    queue_.pop_front();
    lock.unlock();
    bool good = false;
    const std::int32_t error =
        platform::system_error_of([&] { good = out_.WriteGathered(piece.spans.data(), piece.spans.size()); });
    lock.lock();
    if (good) {
      ++written_;
      to_settle_.push_back(std::move(piece.written));
    } else {
      failed_ = true;
      error_ = error;
      // With failed_ set, hand_over() queues nothing more and the writer sleeps until it is
      // stopped.
      queue_.clear();
    }
    done_.notify_all();
  }
}

std::uint64_t WriteBehind::hand_over(std::vector<ByteSpan> spans, Written written) {
  if (!thread_.joinable()) {
    ++handed_;
    if (failed_) return handed_;
    // The failing write records its reason on this thread itself.
    if (!out_.WriteGathered(spans.data(), spans.size())) {
      failed_ = reported_ = true;
      return handed_;
    }
    ++written_;
    written();
    return handed_;
  }
  std::unique_lock<std::mutex> lock(lock_);
  const std::uint64_t handed = ++handed_;
  if (!failed_) {
    queue_.push_back({std::move(spans), std::move(written)});
    work_.notify_one();
  }
  settle(lock);
  return handed;
}

bool WriteBehind::settle(std::unique_lock<std::mutex>& lock) {
  std::deque<Written> todo;
  // Taken out under the lock, so each follow-up runs once even though the writer adds new ones
  // meanwhile.
  todo.swap(to_settle_);
  const bool report = failed_ && !reported_;
  if (report) reported_ = true;
  // Read before the lock is released: a write that fails during the follow-ups shows at the next
  // call.
  const bool good = !failed_;
  const std::int32_t error = error_;
  // The follow-ups may take their time (a progress bar's callback): the
  // writer goes on meanwhile.
  lock.unlock();
  for (Written& w : todo) w();
  if (report) platform::record_system_error(error);
  lock.lock();
  return good;
}

bool WriteBehind::wait_written(std::uint64_t pieces) {
  if (!thread_.joinable()) return !failed_;
  std::unique_lock<std::mutex> lock(lock_);
  // Noted before the wait, which would hide it: waiting for 3 pieces with 2 written sets it, with
  // 3 written clears it.
  behind_ = !failed_ && written_ < pieces;
  done_.wait(lock, [&] { return failed_ || written_ >= pieces; });
  return settle(lock);
}

bool WriteBehind::ok() {
  if (!thread_.joinable()) return !failed_;
  std::unique_lock<std::mutex> lock(lock_);
  return settle(lock);
}

bool WriteBehind::finish() {
  if (!thread_.joinable()) return !failed_;
  bool good;
  {
    std::unique_lock<std::mutex> lock(lock_);
    done_.wait(lock, [this] { return failed_ || written_ == handed_; });
    good = settle(lock);
  }
  stop();
  return good;
}

}  // namespace quarnel::component
