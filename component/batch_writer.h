// The chunk records of a container, written many at a time: one read, one
// cipher call over the whole chunks and one gathered write per batch,
// giving the records that chunk-by-chunk reads would give.
#pragma once

#include <quarnel/byte_stream.h>
#include <quarnel/result.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "component/cipher_range.h"

namespace quarnel::component {

class BatchWriter {
 public:
  // Enciphers n bytes in place, running the jobs of `beside` alongside when given.
  using Cipher = std::function<void(std::uint8_t* p, std::size_t n, const Beside* beside)>;
  // Called once for each record written, with its chunk length.
  using Counted = std::function<void(std::int32_t len)>;

  // Batch areas of B-byte chunks, for an input of at most `most` bytes:
  // with `threads` above 1 and more than one batch of input, four of them
  // and a writer of its own (4 x 128 x B bytes, 32 MiB at B = 65536);
  // otherwise, or when there is no room for four, two; with no room for
  // whole batches, two of one chunk each. A short input takes only the
  // chunks it fills.
  BatchWriter(std::int32_t buffer_size, std::int64_t most, std::int32_t threads = 1);
  bool allocated() const { return areas_[0] && areas_[1]; }
  // A request to stop, looked at before each batch: write() then returns
  // Stopped with the batch before it written.
  void stop_on(const std::atomic<bool>& requested) { stop_ = &requested; }

  // Reads `in` to its end and writes its records to `out`. `first_pad` is
  // the one-chunk buffer as it stands before the records (the enciphered
  // key check and zeros): the pad bytes of a short first chunk come from
  // it. Ok; CannotOpenInput when reading fails or the input holds more
  // than `most` bytes; CannotCreateOutput when a write fails, which stops
  // the reading and the cipher after the batch they are on.
  //
  // With threads, a positioned file is read in up to `threads` parts at
  // their offsets, each on a thread of its own, beside the cipher of the
  // batch before; with a writer of its own, the batches before that are
  // written meanwhile, in order, by that one writer (see write_behind.h).
  // The records are counted in order, once written.
  Result write(ByteSource& in, ByteSink& out, std::int64_t most, const std::uint8_t* first_pad,
               const Cipher& cipher, const Counted& counted);

 private:
  // The pieces of write() (batch_writer.cpp): the reads of the batches,
  // and the writes of their records.
  class BatchReads;
  class RecordWrites;
  int next_area(int area) const { return (area + 1) % area_count_; }
  // `areas` areas of `chunks` chunks each; false, with some of them
  // missing, when there is no room for them all.
  bool allocate(std::int32_t chunks, int areas);

  static constexpr int kMostAreas = 4;
  const std::atomic<bool>* stop_ = nullptr;
  std::int32_t buffer_size_;
  std::int32_t per_batch_ = 0;
  std::int32_t threads_;
  int area_count_ = 2;
  bool writer_thread_ = false;
  std::unique_ptr<std::uint8_t[]> areas_[kMostAreas];
};

}  // namespace quarnel::component
