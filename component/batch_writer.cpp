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
// the cipher when there are threads for that. Read and written at offsets,
// a batch goes in parts of whole chunks, and each part is written and then
// read over by one job, so that no job reads into bytes another still writes.
Result BatchWriter::write(ByteSource& in, ByteSink& out, std::int64_t most, const std::uint8_t* first_pad,
                          const Cipher& cipher, const Counted& counted, std::int32_t threads) {
  const std::int32_t B = B_;
  const std::int32_t capacity = per_batch_ * B;
  auto* file_in = dynamic_cast<FileSource*>(&in);
  auto* file_out = dynamic_cast<FileSink*>(&out);
  const bool at_offsets = threads > 1 && file_in != nullptr && file_out != nullptr && file_in->Positioned() &&
                          file_out->Positioned();
  const std::int32_t parts = at_offsets ? std::min(threads, per_batch_) : 1;
  // The first chunk of a part; part `parts` is the end of the batch.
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
  // The records of chunks [from, to) of a batch, in sequence or at `offset`,
  // where the batch starts. Parts fill disjoint entries of `lengths` and `spans`.
  auto write_part = [&](const std::uint8_t* area, Batch batch, std::int32_t part, std::int64_t offset) {
    const std::int32_t from = first_chunk(part);
    const std::int32_t to = std::min(first_chunk(part + 1), batch.chunks());
    if (from >= to) return true;
    for (std::int32_t i = from; i < to; ++i) {
      const std::int32_t len = batch.length(i, B);
      store32_le(lengths[i].data(), static_cast<std::uint32_t>(len));
      spans[2 * i] = {lengths[i].data(), 4};
      spans[2 * i + 1] = {area + static_cast<std::size_t>(i) * B,
                          static_cast<std::size_t>(padded_length(len))};
    }
    const ByteSpan* first = spans.data() + 2 * static_cast<std::size_t>(from);
    const std::size_t count = 2 * static_cast<std::size_t>(to - from);
    return at_offsets ? file_out->WriteGatheredAt(first, count, offset + std::int64_t{from} * (4 + B))
                      : out.WriteGathered(first, count);
  };
  // The plain bytes of one part of a batch, in sequence or at `offset`, where the batch starts.
  auto read_part = [&](std::uint8_t* area, std::int32_t part, std::int64_t offset) {
    if (!at_offsets) return in.Read(area, capacity);
    const std::int32_t from = first_chunk(part) * B;
    return file_in->ReadAt(area + from, first_chunk(part + 1) * B - from, offset + from);
  };
  // The parts read as one read gives them: up to the first that ends short.
  std::vector<std::int32_t> part_got(static_cast<std::size_t>(parts));
  std::vector<char> part_written(static_cast<std::size_t>(parts));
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
  auto all_written = [&](Batch batch) {
    for (char w : part_written)
      if (!w) return false;
    if (at_offsets) file_out->Moved(batch.bytes(B));
    return true;
  };
  auto count_batch = [&](Batch batch) {
    for (std::int32_t i = 0; i < batch.chunks(); ++i) counted(batch.length(i, B));
  };

  int current = 0;  // the area of the batch being enciphered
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

    // The other area's batch is written, then the next batch read into it,
    // part by part.
    const std::int64_t write_offset = at_offsets ? file_out->Position() : 0;
    const std::int64_t read_offset = at_offsets ? file_in->Position() : 0;
    const Beside beside{static_cast<std::size_t>(parts), [&](std::size_t j) {
                          const auto part = static_cast<std::int32_t>(j);
                          part_written[j] = !waiting || write_part(other, before, part, write_offset);
                          part_got[j] = part_written[j] && !last ? read_part(other, part, read_offset) : 0;
                        }};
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
    if (!all_written(waiting ? before : Batch{})) return CannotCreateOutput;
    if (waiting) count_batch(before);
    waiting = true;
    before = batch;
    first_batch = false;
    if (last) break;
    got = got_in_all();
    current = 1 - current;
  }
  const std::int64_t write_offset = at_offsets ? file_out->Position() : 0;
  const Beside last_write{static_cast<std::size_t>(parts), [&](std::size_t j) {
                            part_written[j] = write_part(areas_[current].get(), before,
                                                         static_cast<std::int32_t>(j), write_offset);
                          }};
  if (parts > 1) {
    cipher(areas_[current].get(), 0, &last_write);
  } else {
    last_write.job(0);
  }
  if (!all_written(before)) return CannotCreateOutput;
  count_batch(before);
  return Ok;
}

}  // namespace quarnel::container
