#include "component/batch_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "cipher/bytes.h"
#include "component/operation_support.h"
#include "component/write_behind.h"
#include "container/file_stream.h"
#include "container/layout.h"

namespace quarnel::component {

using container::padded_length;

BatchWriter::BatchWriter(std::int32_t buffer_size, std::int64_t most, std::int32_t threads)
    : buffer_size_(buffer_size), threads_(threads) {
  // A short input needs no more chunks than it fills, and one more so that
  // its first read finds the end.
  const std::int64_t input = std::max<std::int64_t>(most, 0);
  const std::int32_t needed =
      static_cast<std::int32_t>(std::min<std::int64_t>(kChunksPerBatch, input / buffer_size_ + 1));
  const bool own_writer = threads > 1 && input > std::int64_t{needed} * buffer_size_;
  struct Choice {
    std::int32_t chunks;
    int areas;
  };
  for (Choice c : {Choice{needed, own_writer ? kMostAreas : 2}, Choice{needed, 2}, Choice{1, 2}}) {
    per_batch_ = c.chunks;
    bool all = true;
    for (int i = 0; i < kMostAreas; ++i) {
      areas_[i].reset(i < c.areas ? new (std::nothrow)
                                        std::uint8_t[static_cast<std::size_t>(c.chunks) * buffer_size_]
                                  : nullptr);
      all = all && (i >= c.areas || areas_[i]);
    }
    if (all) {
      area_count_ = c.areas;
      break;
    }
  }
  writer_thread_ = own_writer;
}

// Chunks of B bytes; the chunk data of all records is one chain. A read
// whose padded length reaches B is followed by another, so an input of a
// multiple of B bytes ends on a read of 0 bytes and no empty record.
//
// The areas take turns: while one batch is enciphered, the next is read
// into the area after it, and the batches before are written from theirs.
// An area is read into again only once its batch is written. With four
// areas and a writer of its own, the writer has the next batch waiting
// whenever the cipher keeps ahead of it: one area is written, one waits,
// one is enciphered, one is read.
Result BatchWriter::write(ByteSource& in, ByteSink& out, std::int64_t most, const std::uint8_t* first_pad,
                          const Cipher& cipher, const Counted& counted) {
  const std::int32_t B = buffer_size_;
  const std::int32_t capacity = per_batch_ * B;
  auto* file_in = dynamic_cast<PositionedSource*>(&in);
  const bool at_offsets = threads_ > 1 && file_in != nullptr && file_in->Positioned();
  const std::int32_t parts = at_offsets ? std::min(threads_, per_batch_) : 1;
  // The first chunk of a read part; part `parts` is the end of the batch.
  auto first_chunk = [&](std::int32_t part) { return part * per_batch_ / parts; };

  // A batch enciphered: its records.
  struct Batch {
    std::int32_t whole = 0, rest = 0;
    std::int32_t chunks() const { return whole + (rest > 0 ? 1 : 0); }
    std::int32_t length(std::int32_t chunk, std::int32_t B) const { return chunk < whole ? B : rest; }
  };
  // The length fields of each area's records, and the pieces handed over
  // when each area's batch was: the area is free once that many are written.
  // The fields outlive the writer, which may still be writing them when an
  // early return ends it.
  std::vector<std::array<std::uint8_t, 4>> lengths[kMostAreas];
  std::uint64_t handed_with[kMostAreas] = {};
  WriteBehind writer(out, writer_thread_);
  // The records of the batch in area `a` in one gathered write, counted once written.
  auto hand_over = [&](int a, Batch batch) {
    const std::int32_t chunks = batch.chunks();
    if (chunks == 0) return;
    lengths[a].resize(static_cast<std::size_t>(chunks));
    std::vector<ByteSpan> spans(2 * static_cast<std::size_t>(chunks));
    for (std::int32_t i = 0; i < chunks; ++i) {
      const std::int32_t len = batch.length(i, B);
      store32_le(lengths[a][i].data(), static_cast<std::uint32_t>(len));
      spans[2 * i] = {lengths[a][i].data(), 4};
      spans[2 * i + 1] = {areas_[a].get() + static_cast<std::size_t>(i) * B,
                          static_cast<std::size_t>(padded_length(len))};
    }
    handed_with[a] = writer.hand_over(std::move(spans), [&counted, batch, B] {
      for (std::int32_t i = 0; i < batch.chunks(); ++i) counted(batch.length(i, B));
    });
  };
  // The plain bytes of one part of a batch, in sequence or at `offset`, where the batch starts.
  auto read_part = [&](std::uint8_t* area, std::int32_t part, std::int64_t offset) {
    if (!at_offsets) return in.Read(area, capacity);
    const std::int32_t from = first_chunk(part) * B;
    return file_in->ReadAt(area + from, first_chunk(part + 1) * B - from, offset + from);
  };
  // The parts read as one read gives them: up to the first that ends short.
  std::vector<std::int32_t> part_got(static_cast<std::size_t>(parts));
  auto got_in_all = [&] {
    std::int32_t got = 0;
    for (std::int32_t j = 0; j < parts; ++j) {
      if (part_got[j] < 0) return -1;
      got += part_got[j];
      if (part_got[j] < (first_chunk(j + 1) - first_chunk(j)) * B) break;
    }
    if (at_offsets) file_in->Moved(got);
    return got;
  };
  // The jobs that read the next batch into `area` beside a cipher call.
  auto reading = [&](std::uint8_t* area) {
    const std::int64_t offset = at_offsets ? file_in->Position() : 0;
    return Beside{static_cast<std::size_t>(parts),
                  [&, area, offset](std::size_t j) {
                    part_got[j] = read_part(area, static_cast<std::int32_t>(j), offset);
                  },
                  writer.behind()};
  };

  int current = 0;  // the area of the batch being enciphered
  {
    const Beside first_read = reading(areas_[current].get());
    if (parts > 1) {
      cipher(areas_[current].get(), 0, &first_read);
    } else {
      first_read.job(0);
    }
  }
  std::int32_t got = got_in_all();
  std::int64_t bytes_read = 0;
  bool first_batch = true;
  for (;;) {
    if (got < 0) return CannotOpenInput;
    // More bytes than the size recorded in the header: the input grows.
    if (bytes_read + got > most) return CannotOpenInput;
    bytes_read += got;
    std::uint8_t* area = areas_[current].get();
    const int ahead = (current + 1) % area_count_;
    const int before = (current + area_count_ - 1) % area_count_;
    const Batch batch{got / B, got % B};
    const bool last = got < capacity;  // the input ends in this batch
    // The next batch goes into an area whose batch is written.
    if (!last && !writer.wait_written(handed_with[ahead])) return CannotCreateOutput;
    Beside beside;
    beside.writer_behind = writer.behind();
    if (!last) beside = reading(areas_[ahead].get());
    // The reads run with the first cipher call: the whole chunks, or the
    // short chunk when there are none.
    const bool whole_first = batch.whole > 0 || batch.rest == 0;
    if (whole_first) cipher(area, static_cast<std::size_t>(batch.whole) * B, &beside);
    if (batch.rest > 0) {
      // The pad bytes of a short last chunk are what the one-chunk buffer
      // held there: the cipher bytes of the chunk before, or in a first
      // chunk the enciphered key check and zeros. That chunk is in this
      // batch (enciphered just above), or the last one of the area before,
      // written or not but not read over, since the input ends here and
      // nothing more is read.
      std::uint8_t* short_chunk = area + static_cast<std::size_t>(batch.whole) * B;
      const std::uint8_t* source = batch.whole > 0 ? short_chunk - B
                                   : first_batch
                                       ? first_pad
                                       : areas_[before].get() + static_cast<std::size_t>(per_batch_ - 1) * B;
      const std::int32_t padded = padded_length(batch.rest);
      std::memcpy(short_chunk + batch.rest, source + batch.rest,
                  static_cast<std::size_t>(padded - batch.rest));
      cipher(short_chunk, static_cast<std::size_t>(padded), whole_first ? nullptr : &beside);
    }
    hand_over(current, batch);
    if (!writer.ok()) return CannotCreateOutput;
    first_batch = false;
    if (last) break;
    got = got_in_all();
    current = ahead;
  }
  return writer.finish() ? Ok : CannotCreateOutput;
}

}  // namespace quarnel::component
