// The chunk records of a container, written many at a time: one read, one
// cipher call over the whole chunks and one gathered write per batch,
// giving the records that chunk-by-chunk reads would give.
#pragma once

#include <quarnel/byte_stream.h>
#include <quarnel/result.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "component/cipher_range.h"

namespace quarnel::container {

class BatchWriter {
 public:
  // Enciphers n bytes in place, running the jobs of `beside` alongside when given.
  using Cipher = std::function<void(std::uint8_t* p, std::size_t n, const Beside* beside)>;
  // Called once for each record written, with its chunk length.
  using Counted = std::function<void(std::int32_t len)>;

  // Two batch areas of B-byte chunks, for an input of at most `most` bytes;
  // with no room for whole batches, one chunk each. With `threads` above 1
  // a third, when there is room for it, for reading and writing at offsets.
  BatchWriter(std::int32_t buffer_size, std::int64_t most, std::int32_t threads = 1);
  bool allocated() const { return areas_[0] && areas_[1]; }

  // Reads `in` to its end and writes its records to `out`. `first_pad` is
  // the one-chunk buffer as it stands before the records (the enciphered
  // key check and zeros): the pad bytes of a short first chunk come from
  // it. Ok; CannotOpenInput when reading fails or the input holds more
  // than `most` bytes; CannotCreateOutput when a write fails.
  //
  // With a third area, and a positioned file on both sides, each batch is
  // read in up to `threads` parts at their offsets and written in one
  // gathered write at its offset, beside the cipher and each on a thread of
  // its own: a record's offset follows from the lengths before it. The
  // records are counted in order either way.
  Result write(ByteSource& in, ByteSink& out, std::int64_t most, const std::uint8_t* first_pad,
               const Cipher& cipher, const Counted& counted);

 private:
  std::int32_t B_;
  std::int32_t per_batch_ = 0;
  std::int32_t threads_;
  int area_count_ = 2;
  std::unique_ptr<std::uint8_t[]> areas_[3];
};

}  // namespace quarnel::container
