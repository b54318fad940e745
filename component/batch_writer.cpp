#include "component/batch_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "base/bytes.h"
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
  if (!allocate(needed, own_writer ? kMostAreas : 2) && !allocate(needed, 2)) allocate(1, 2);
  writer_thread_ = own_writer;
}

bool BatchWriter::allocate(std::int32_t chunks, int areas) {
  per_batch_ = chunks;
  bool all = true;
  for (int i = 0; i < kMostAreas; ++i) {
    areas_[i].reset(i < areas ? new (std::nothrow)
                                    std::uint8_t[static_cast<std::size_t>(chunks) * buffer_size_]
                              : nullptr);
    all = all && (i >= areas || areas_[i]);
  }
  if (all) area_count_ = areas;
  return all;
}

namespace {

// A batch enciphered: its records, `whole` chunks of B bytes and, where the
// input ends, a short one of `rest` bytes.
struct Batch {
  std::int32_t whole = 0, rest = 0;
  std::int32_t chunks() const { return whole + (rest > 0 ? 1 : 0); }
  std::int32_t length(std::int32_t chunk, std::int32_t B) const { return chunk < whole ? B : rest; }
};

// The pad bytes of a short last chunk are what the one-chunk buffer held
// there (`held`): the cipher bytes of the chunk before, or in a first chunk
// the enciphered key check and zeros.
void pad_short_chunk(std::uint8_t* chunk, std::int32_t len, const std::uint8_t* held) {
  std::memcpy(chunk + len, held + len, static_cast<std::size_t>(padded_length(len) - len));
}

// Enciphers the batch in `area` in place. The reads of `beside` run with
// the first cipher call: the whole chunks, or the short chunk when there
// are none. `held_before` is where a short first chunk of the batch takes
// its pad bytes: the last chunk of the batch before, or the one-chunk
// buffer's first pad in the first batch.
void encipher_batch(std::uint8_t* area, Batch batch, std::int32_t B, const Beside& beside,
                    const std::uint8_t* held_before, const BatchWriter::Cipher& cipher) {
  const bool whole_first = batch.whole > 0 || batch.rest == 0;
  if (whole_first) cipher(area, static_cast<std::size_t>(batch.whole) * B, &beside);
  if (batch.rest == 0) return;
  std::uint8_t* short_chunk = area + static_cast<std::size_t>(batch.whole) * B;
  pad_short_chunk(short_chunk, batch.rest, batch.whole > 0 ? short_chunk - B : held_before);
  cipher(short_chunk, static_cast<std::size_t>(padded_length(batch.rest)), whole_first ? nullptr : &beside);
}

}  // namespace

// The reads of the batches: from a positioned file with threads, in up to
// `threads` parts at their offsets, each a job of its own beside a cipher
// call; otherwise one read in sequence.
class BatchWriter::BatchReads {
 public:
  BatchReads(ByteSource& in, std::int32_t buffer_size, std::int32_t per_batch, std::int32_t threads)
      : in_(in),
        file_in_(dynamic_cast<PositionedSource*>(&in)),
        B_(buffer_size),
        per_batch_(per_batch),
        at_offsets_(threads > 1 && file_in_ != nullptr && file_in_->Positioned()),
        parts_(at_offsets_ ? std::min(threads, per_batch) : 1),
        part_got_(static_cast<std::size_t>(parts_)) {}

  // The jobs that read the next batch into `area`, beside a cipher call.
  Beside reading(std::uint8_t* area, bool writer_behind) {
    const std::int64_t offset = at_offsets_ ? file_in_->Position() : 0;
    return Beside{static_cast<std::size_t>(parts_),
                  [this, area, offset](std::size_t j) {
                    part_got_[j] = read_part(area, static_cast<std::int32_t>(j), offset);
                  },
                  writer_behind};
  }

  // The first batch, read into `area` before there is anything to
  // encipher: its parts on the cipher's threads, or the one read here.
  void read_first(std::uint8_t* area, const Cipher& cipher, bool writer_behind) {
    const Beside first = reading(area, writer_behind);
    if (parts_ > 1) {
      cipher(area, 0, &first);
    } else {
      first.job(0);
    }
  }

  // The bytes the last reading gave, as one read gives them: the parts up
  // to the first that ends short; -1 when a read failed.
  std::int32_t got() {
    std::int32_t got = 0;
    for (std::int32_t j = 0; j < parts_; ++j) {
      if (part_got_[j] < 0) return -1;
      got += part_got_[j];
      if (part_got_[j] < (first_chunk(j + 1) - first_chunk(j)) * B_) break;
    }
    if (at_offsets_) file_in_->Moved(got);
    return got;
  }

 private:
  // The first chunk of a part; part `parts_` is the end of the batch.
  std::int32_t first_chunk(std::int32_t part) const { return part * per_batch_ / parts_; }

  // The plain bytes of one part of a batch, in sequence or at `offset`, where the batch starts.
  std::int32_t read_part(std::uint8_t* area, std::int32_t part, std::int64_t offset) {
    if (!at_offsets_) return in_.Read(area, per_batch_ * B_);
    const std::int32_t from = first_chunk(part) * B_;
    return file_in_->ReadAt(area + from, first_chunk(part + 1) * B_ - from, offset + from);
  }

  ByteSource& in_;
  PositionedSource* file_in_;
  std::int32_t B_, per_batch_;
  bool at_offsets_;
  std::int32_t parts_;
  std::vector<std::int32_t> part_got_;  // what each part's read gave
};

// The records of the batches, handed to the writer one area at a time in
// one gathered write each, and counted once written.
class BatchWriter::RecordWrites {
 public:
  RecordWrites(ByteSink& out, bool own_thread, std::int32_t buffer_size, const Counted& counted)
      : B_(buffer_size), counted_(counted), writer_(out, own_thread) {}

  // The records of `batch`, whose chunks are in area `a` at `data`.
  void hand_over(int a, const std::uint8_t* data, Batch batch) {
    const std::int32_t chunks = batch.chunks();
    if (chunks == 0) return;
    lengths_[a].resize(static_cast<std::size_t>(chunks));
    std::vector<ByteSpan> spans(2 * static_cast<std::size_t>(chunks));
    for (std::int32_t i = 0; i < chunks; ++i) {
      const std::int32_t len = batch.length(i, B_);
      base::store32_le(lengths_[a][i].data(), static_cast<std::uint32_t>(len));
      spans[2 * i] = {lengths_[a][i].data(), 4};
      spans[2 * i + 1] = {data + static_cast<std::size_t>(i) * B_,
                          static_cast<std::size_t>(padded_length(len))};
    }
    handed_with_[a] = writer_.hand_over(std::move(spans), [this, batch] {
      for (std::int32_t i = 0; i < batch.chunks(); ++i) counted_(batch.length(i, B_));
    });
  }

  // Waits until the batch last handed over from area `a` is written, so
  // that the area may be read into again; false when a write failed.
  bool wait_free(int a) { return writer_.wait_written(handed_with_[a]); }
  bool behind() const { return writer_.behind(); }
  bool ok() { return writer_.ok(); }
  bool finish() { return writer_.finish(); }

 private:
  std::int32_t B_;
  const Counted& counted_;
  // The length fields of each area's records, and the pieces handed over
  // when each area's batch was: the area is free once that many are
  // written. The fields are declared before the writer, to outlive it: it
  // may still be writing them when an early return ends it.
  std::vector<std::array<std::uint8_t, 4>> lengths_[kMostAreas];
  std::uint64_t handed_with_[kMostAreas] = {};
  WriteBehind writer_;
};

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
  BatchReads reads(in, B, per_batch_, threads_);
  RecordWrites writes(out, writer_thread_, B, counted);
  int current = 0;  // the area of the batch being enciphered
  reads.read_first(areas_[current].get(), cipher, writes.behind());
  // Where a short first chunk of the batch takes its pad bytes: written or
  // not, the batch before is not read over, since the input ends in the
  // batch of a short chunk and nothing more is read.
  const std::uint8_t* held_before = first_pad;
  std::int64_t bytes_read = 0;
  for (;;) {
    const std::int32_t got = reads.got();
    if (got < 0) return CannotOpenInput;
    // More bytes than the size recorded in the header: the input grows.
    if (bytes_read + got > most) return CannotOpenInput;
    bytes_read += got;
    const Batch batch{got / B, got % B};
    const bool last = got < per_batch_ * B;  // the input ends in this batch
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) return Stopped;
    const int ahead = next_area(current);
    // The next batch goes into an area whose batch is written.
    if (!last && !writes.wait_free(ahead)) return CannotCreateOutput;
    const Beside beside =
        last ? Beside{0, {}, writes.behind()} : reads.reading(areas_[ahead].get(), writes.behind());
    encipher_batch(areas_[current].get(), batch, B, beside, held_before, cipher);
    writes.hand_over(current, areas_[current].get(), batch);
    if (!writes.ok()) return CannotCreateOutput;
    if (last) break;
    held_before = areas_[current].get() + static_cast<std::size_t>(per_batch_ - 1) * B;
    current = ahead;
  }
  return writes.finish() ? Ok : CannotCreateOutput;
}

}  // namespace quarnel::component
