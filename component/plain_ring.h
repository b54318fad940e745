// The plain bytes between the decryption of an old container and the
// encryption of its new one: a ring in memory that one thread writes and
// another reads, locked against paging where the system allows it and
// wiped as it is read and when it goes, so that no file ever holds them.
#pragma once

#include <quarnel/byte_stream.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/large_area.h"

namespace quarnel::component {

class PlainRing : public ByteSink, public ByteSource {
 public:
  explicit PlainRing(std::size_t size);
  ~PlainRing() override;
  PlainRing(const PlainRing&) = delete;
  PlainRing& operator=(const PlainRing&) = delete;

  // False when there was no room for the ring.
  bool allocated() const { return static_cast<bool>(area_); }

  // The writer's side: blocks while the ring is full; false once the
  // reader has gone.
  [[nodiscard]] bool Write(const void* area, std::size_t count) override;
  // The reader's side: blocks until `count` bytes are there or the writer
  // is done (the encryption takes a short read for the end of its input);
  // 0 once the writer is done and everything it wrote was read.
  [[nodiscard]] std::int32_t Read(void* area, std::int32_t count) override;

  // The writer has ended: the reader finds the end.
  void writer_done();
  // The reader has ended: later writes fail.
  void reader_gone();
  // Waits for the writer's end, reading and wiping whatever it still
  // writes: true when it wrote nothing more.
  bool nothing_more();
  // Whether a write failed because the reader had gone.
  bool refused_a_write() const;

 private:
  platform::LargeArea area_;
  const std::size_t size_;
  bool locked_ = false;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::size_t start_ = 0, held_ = 0;
  bool writer_done_ = false, reader_gone_ = false, refused_ = false;
};

}  // namespace quarnel::component
