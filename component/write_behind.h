// The output of a file operation, written behind the reading and the
// cipher: the records of one area at a time (a piece) are handed over in
// file order and written in that order, by a thread of its own while the
// caller reads and enciphers the next areas, or at once on the caller's
// thread when there is none. Only one thread ever writes the output: a file
// takes the writes to it one at a time, so more writers would only wait for
// each other.
//
// What a piece leaves to do once it is written (counting its records, the
// progress steps) runs on the caller's thread, in file order, whenever the
// caller looks at the writer: handing over, waiting, finishing.
//
// A failed write stops the writer: nothing after it is written, every wait
// returns at once with false, and the system's reason for the failure is
// recorded on the caller's thread.
#pragma once

#include <quarnel/byte_stream.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarnel::component {

// The name the writer thread carries where the system names threads.
inline constexpr char kWriterThreadName[] = "quarnel-writer";

class WriteBehind {
 public:
  using Written = std::function<void()>;

  // With `own_thread`, starts the writer thread; when it cannot be
  // started, the caller's thread writes.
  WriteBehind(ByteSink& out, bool own_thread);
  // Drops what is not written yet and ends the thread after the piece it
  // is writing, if any.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hands over one piece: the spans, whose bytes stay as they are until the
  // piece is written, and what to do once it is. Returns the number of
  // pieces handed over so far, this one included: wait_written of that
  // number waits for this piece.
  std::uint64_t hand_over(std::vector<ByteSpan> spans, Written written);

  // Waits until the first `pieces` pieces are written; false at once when a
  // write has failed.
  bool wait_written(std::uint64_t pieces);

  // False once a write has failed. Runs what the written pieces leave to do.
  bool ok();

  // Waits until every piece is written and ends the thread; false when a
  // write failed.
  bool finish();

  // True when the writer runs on a thread of its own and the last wait
  // found it behind: the caller had to wait for it, so the cipher beside
  // it can spare it a processor.
  bool behind() const { return behind_; }

 private:
  struct Piece {
    std::vector<ByteSpan> spans;
    Written written;
  };
  void serve();
  // Runs what the written pieces leave to do, on the caller's thread; false
  // when a write failed, whose reason it records there once.
  bool settle(std::unique_lock<std::mutex>& lock);
  void stop();

  ByteSink& out_;
  std::mutex lock_;
  std::condition_variable work_;   // the writer waits for a piece
  std::condition_variable done_;   // the caller waits for a written one
  std::deque<Piece> queue_;        // handed over, not yet written (the first may be in writing)
  std::deque<Written> to_settle_;  // written, their follow-up not yet run
  std::uint64_t handed_ = 0, written_ = 0;
  bool failed_ = false, reported_ = false, stopping_ = false, behind_ = false;
  std::int32_t error_ = 0;  // the system's reason for the failed write
  std::thread thread_;
};

}  // namespace quarnel::component
