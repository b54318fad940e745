#include "component/batch_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "cipher/bytes.h"
#include "component/operation_support.h"
#include "container/file_stream.h"
#include "container/layout.h"

namespace quarnel::container {

BatchWriter::BatchWriter(std::int32_t buffer_size, std::int64_t most, std::int32_t threads)
    : B_(buffer_size), threads_(threads) {
  // A short input needs no more chunks than it fills, and one more so that
  // its first read finds the end.
  const std::int32_t needed = static_cast<std::int32_t>(
      std::min<std::int64_t>(kChunksPerBatch, std::max<std::int64_t>(most, 0) / B_ + 1));
  struct Choice {
    std::int32_t chunks;
    int areas;
  };
  for (Choice c : {Choice{needed, threads > 1 ? 3 : 2}, Choice{needed, 2}, Choice{1, 2}}) {
    per_batch_ = c.chunks;
    bool all = true;
    for (int i = 0; i < 3; ++i) {
      areas_[i].reset(i < c.areas ? new (std::nothrow) std::uint8_t[static_cast<std::size_t>(c.chunks) * B_]
                                  : nullptr);
      all = all && (i >= c.areas || areas_[i]);
    }
    if (all) {
      area_count_ = c.areas;
      break;
    }
  }
}

// Chunks of B bytes; the chunk data of all records is one chain. A read
// whose padded length reaches B is followed by another, so an input of a
// multiple of B bytes ends on a read of 0 bytes and no empty record.
//
// While one batch is enciphered, the one before it is written and the next
// is read, beside the cipher when there are threads for that. With two
// areas, the batch before is written from the other area and the next then
// read into it, in one job. With three, the next batch goes into the third
// area, read in parts by jobs of their own, while one job writes the batch
// before: a file takes the writes to it one at a time, so more writers
// would only wait for each other and keep the threads from the cipher.
Result BatchWriter::write(ByteSource& in, ByteSink& out, std::int64_t most, const std::uint8_t* first_pad,
                          const Cipher& cipher, const Counted& counted) {
  const std::int32_t B = B_;
  const std::int32_t capacity = per_batch_ * B;
  auto* file_in = dynamic_cast<FileSource*>(&in);
  auto* file_out = dynamic_cast<FileSink*>(&out);
  const bool at_offsets = area_count_ == 3 && file_in != nullptr && file_out != nullptr &&
                          file_in->Positioned() && file_out->Positioned();
  const std::int32_t parts = at_offsets ? std::min(threads_, per_batch_) : 1;
  // The first chunk of a read part; part `parts` is the end of the batch.
  auto first_chunk = [&](std::int32_t part) { return part * per_batch_ / parts; };

  // A batch enciphered and waiting for its write: its records.
  struct Batch {
    std::int32_t whole = 0, rest = 0;
    std::int32_t chunks() const { return whole + (rest > 0 ? 1 : 0); }
    std::int32_t length(std::int32_t chunk, std::int32_t B) const { return chunk < whole ? B : rest; }
    // The bytes of its records: only the last chunk of all can be short.
    std::int64_t bytes(std::int32_t B) const {
      return std::int64_t{whole} * (4 + B) + (rest > 0 ? 4 + padded_length(rest) : 0);
    }
  };
  std::vector<std::array<std::uint8_t, 4>> lengths(static_cast<std::size_t>(per_batch_));
  std::vector<ByteSpan> spans(2 * static_cast<std::size_t>(per_batch_));
  // The records of a batch in one gathered write, in sequence or at
  // `offset`; a written batch is counted and stepped over afterwards.
  auto write_batch = [&](const std::uint8_t* area, Batch batch, std::int64_t offset) {
    const std::int32_t chunks = batch.chunks();
    if (chunks == 0) return true;
    for (std::int32_t i = 0; i < chunks; ++i) {
      const std::int32_t len = batch.length(i, B);
      store32_le(lengths[i].data(), static_cast<std::uint32_t>(len));
      spans[2 * i] = {lengths[i].data(), 4};
      spans[2 * i + 1] = {area + static_cast<std::size_t>(i) * B,
                          static_cast<std::size_t>(padded_length(len))};
    }
    const std::size_t count = 2 * static_cast<std::size_t>(chunks);
    return at_offsets ? file_out->WriteGatheredAt(spans.data(), count, offset)
                      : out.WriteGathered(spans.data(), count);
  };
  auto written_batch = [&](Batch batch) {
    if (at_offsets) file_out->Moved(batch.bytes(B));
    for (std::int32_t i = 0; i < batch.chunks(); ++i) counted(batch.length(i, B));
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

  int current = 0;  // the area of the batch being enciphered
  // The area of the batch before it, and the one the next batch is read
  // into: the same one when there are two.
  auto before_area = [&] { return areas_[(current + area_count_ - 1) % area_count_].get(); };
  auto ahead_area = [&] { return (current + 1) % area_count_; };
  {
    const std::int64_t offset = at_offsets ? file_in->Position() : 0;
    const Beside first_read{static_cast<std::size_t>(parts), [&](std::size_t j) {
                              part_got[j] =
                                  read_part(areas_[current].get(), static_cast<std::int32_t>(j), offset);
                            }};
    if (parts > 1) {
      cipher(areas_[current].get(), 0, &first_read);
    } else {
      first_read.job(0);
    }
  }
  std::int32_t got = got_in_all();
  std::int64_t bytes_read = 0;
  bool first_batch = true;
  bool waiting = false;  // the area before holds a batch still to be written
  Batch before;          // that batch
  for (;;) {
    if (got < 0) return CannotOpenInput;
    // More bytes than the size recorded in the header: the input grows.
    if (bytes_read + got > most) return CannotOpenInput;
    bytes_read += got;
    std::uint8_t* area = areas_[current].get();
    std::uint8_t* other = before_area();
    std::uint8_t* ahead = areas_[ahead_area()].get();
    const Batch batch{got / B, got % B};
    const bool last = got < capacity;  // the input ends in this batch

    const std::int64_t write_offset = at_offsets ? file_out->Position() : 0;
    const std::int64_t read_offset = at_offsets ? file_in->Position() : 0;
    bool written = true;
    Beside beside;
    if (at_offsets) {
      // The write first, so that a thread takes it at once: it is the longest job.
      beside = {1 + static_cast<std::size_t>(last ? 0 : parts), [&](std::size_t j) {
                  if (j == 0) {
                    written = !waiting || write_batch(other, before, write_offset);
                  } else {
                    part_got[j - 1] = read_part(ahead, static_cast<std::int32_t>(j - 1), read_offset);
                  }
                }};
    } else {
      beside = {1, [&](std::size_t) {
                  written = !waiting || write_batch(other, before, write_offset);
                  part_got[0] = written && !last ? read_part(ahead, 0, read_offset) : 0;
                }};
    }
    // The work beside the cipher runs with the first cipher call: the whole
    // chunks, or the short chunk when there are none.
    const bool whole_first = batch.whole > 0 || batch.rest == 0;
    if (whole_first) cipher(area, static_cast<std::size_t>(batch.whole) * B, &beside);
    if (batch.rest > 0) {
      // The pad bytes of a short last chunk are what the one-chunk buffer
      // held there: the cipher bytes of the chunk before, or in a first
      // chunk the enciphered key check and zeros. That chunk is in this
      // batch (enciphered just above), or the last one of the area before,
      // still unwritten or written but not read over, since the input ends
      // here and nothing more is read.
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
    if (waiting) written_batch(before);
    waiting = true;
    before = batch;
    first_batch = false;
    if (last) break;
    got = got_in_all();
    current = ahead_area();
  }
  if (!write_batch(areas_[current].get(), before, at_offsets ? file_out->Position() : 0))
    return CannotCreateOutput;
  written_batch(before);
  return Ok;
}

}  // namespace quarnel::container
