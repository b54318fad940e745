#include "component/batch_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "cipher/bytes.h"
#include "component/operation_support.h"
#include "container/layout.h"

namespace quarnel::container {

BatchWriter::BatchWriter(std::int32_t buffer_size, std::int64_t most) : B_(buffer_size) {
  // A short input needs no more chunks than it fills, and one more so that
  // its first read finds the end.
  const std::int32_t needed = static_cast<std::int32_t>(
      std::min<std::int64_t>(kChunksPerBatch, std::max<std::int64_t>(most, 0) / B_ + 1));
  for (std::int32_t chunks : {needed, 1}) {
    per_batch_ = chunks;
    for (auto& a : areas_) a.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(chunks) * B_]);
    if (allocated()) break;
  }
}

// Chunks of B bytes; the chunk data of all records is one chain. A read
// whose padded length reaches B is followed by another, so an input of a
// multiple of B bytes ends on a read of 0 bytes and no empty record.
//
// Two batch areas take turns: while one batch is enciphered, the one before
// it is written from the other area and the next is read into it, beside
// the cipher when there are threads for that.
Result BatchWriter::write(ByteSource& in, ByteSink& out, std::int64_t most, const std::uint8_t* first_pad,
                          const Cipher& cipher, const Counted& counted) {
  const std::int32_t B = B_;
  const std::int32_t capacity = per_batch_ * B;

  // A batch enciphered and waiting for its write: its records.
  struct Batch {
    std::int32_t whole = 0, rest = 0;
    std::int32_t chunks() const { return whole + (rest > 0 ? 1 : 0); }
    std::int32_t length(std::int32_t chunk, std::int32_t B) const { return chunk < whole ? B : rest; }
  };
  std::vector<std::array<std::uint8_t, 4>> lengths(static_cast<std::size_t>(per_batch_));
  std::vector<ByteSpan> spans(2 * static_cast<std::size_t>(per_batch_));
  auto write_batch = [&](const std::uint8_t* area, Batch batch) {
    for (std::int32_t i = 0; i < batch.chunks(); ++i) {
      const std::int32_t len = batch.length(i, B);
      store32_le(lengths[i].data(), static_cast<std::uint32_t>(len));
      spans[2 * i] = {lengths[i].data(), 4};
      spans[2 * i + 1] = {area + static_cast<std::size_t>(i) * B,
                          static_cast<std::size_t>(padded_length(len))};
    }
    return out.WriteGathered(spans.data(), 2 * static_cast<std::size_t>(batch.chunks()));
  };
  auto count_batch = [&](Batch batch) {
    for (std::int32_t i = 0; i < batch.chunks(); ++i) counted(batch.length(i, B));
  };

  int current = 0;  // the area of the batch being enciphered
  std::int32_t got = in.Read(areas_[current].get(), capacity);
  std::int64_t bytes_read = 0;
  bool first_batch = true;
  bool waiting = false;  // the other area holds a batch still to be written
  Batch before;          // that batch
  for (;;) {
    if (got < 0) return CannotOpenInput;
    // More bytes than the size recorded in the header: the input grows.
    if (bytes_read + got > most) return CannotOpenInput;
    bytes_read += got;
    std::uint8_t* area = areas_[current].get();
    std::uint8_t* other = areas_[1 - current].get();
    const Batch batch{got / B, got % B};
    const bool last = got < capacity;  // the input ends in this batch

    // The other area's batch is written, then the next batch read into it.
    bool written = true;
    std::int32_t next = 0;
    const std::function<void()> beside = [&] {
      if (waiting) written = write_batch(other, before);
      if (written && !last) next = in.Read(other, capacity);
    };
    // The work beside the cipher runs with the first cipher call: the whole
    // chunks, or the short chunk when there are none.
    const bool whole_first = batch.whole > 0 || batch.rest == 0;
    if (whole_first) cipher(area, static_cast<std::size_t>(batch.whole) * B, &beside);
    if (batch.rest > 0) {
      // The pad bytes of a short last chunk are what the one-chunk buffer
      // held there: the cipher bytes of the chunk before, or in a first
      // chunk the enciphered key check and zeros. That chunk is in this
      // batch (enciphered just above), or the last one of the other area,
      // still unwritten or written but not yet read over, since the input
      // ends here.
      std::uint8_t* short_chunk = area + static_cast<std::size_t>(batch.whole) * B;
      const std::uint8_t* source = batch.whole > 0 ? short_chunk - B
                                   : first_batch   ? first_pad
                                                   : other + static_cast<std::size_t>(per_batch_ - 1) * B;
      const std::int32_t padded = padded_length(batch.rest);
      std::memcpy(short_chunk + batch.rest, source + batch.rest,
                  static_cast<std::size_t>(padded - batch.rest));
      cipher(short_chunk, static_cast<std::size_t>(padded), whole_first ? nullptr : &beside);
    }
    if (!written) return CannotCreateOutput;
    if (waiting) count_batch(before);
    waiting = true;
    before = batch;
    first_batch = false;
    if (last) break;
    got = next;
    current = 1 - current;
  }
  if (!write_batch(areas_[current].get(), before)) return CannotCreateOutput;
  count_batch(before);
  return Ok;
}

}  // namespace quarnel::container
