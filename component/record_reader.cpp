#include "component/record_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "component/operation_support.h"
#include "component/write_behind.h"
#include "container/layout.h"

namespace quarnel::component {

using container::padded_length;

RecordReader::RecordReader(ByteSource& in, std::int32_t buffer_size, std::int32_t threads)
    : in_(in), buffer_size_(buffer_size) {
  // Room for a batch and one more record of the largest kind; with no room
  // for that, room for one record. A source that knows its size needs no
  // more than that and one byte (so that its first read finds the end),
  // and never less than one record.
  const std::size_t one = static_cast<std::size_t>(buffer_size) + 4;
  std::size_t batch = static_cast<std::size_t>(kChunksPerBatch + 1) * one;
  if (in.Size() >= 0 && static_cast<std::uint64_t>(in.Size()) < batch)
    batch = std::max(one, static_cast<std::size_t>(in.Size()) + 1);
  const bool own_writer = threads > 1 && (in.Size() < 0 || static_cast<std::uint64_t>(in.Size()) >= batch);
  struct Choice {
    int areas;
    std::size_t room;
  };
  for (Choice c : {Choice{own_writer ? kMostAreas : 2, batch}, Choice{2, batch}, Choice{2, one}}) {
    // Four areas are given back one by one as the writer finishes (see
    // release_areas_written); two stay on the heap, which may keep their
    // pages for the next operation.
    const auto from =
        c.areas == kMostAreas ? platform::LargeArea::From::System : platform::LargeArea::From::Heap;
    bool all = true;
    for (int i = 0; i < kMostAreas; ++i) {
      areas_[i] = i < c.areas ? platform::LargeArea(c.room, from) : platform::LargeArea();
      all = all && (i >= c.areas || areas_[i]);
    }
    if (all) {
      capacity_ = c.room;
      area_count_ = c.areas;
      break;
    }
  }
  writer_thread_ = own_writer;
  auto* file = dynamic_cast<PositionedSource*>(&in);
  if (capacity_ != 0 && threads > 1 && file != nullptr && file->Positioned()) {
    file_in_ = file;
    parts_ = threads;
  }
}

void RecordReader::move_unread_to_next_area() {
  const int next_area = (current_ + 1) % area_count_;
  std::memcpy(areas_[next_area].get(), next(), end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  current_ = next_area;
}

bool RecordReader::fill(std::int32_t need) {
  if (available() >= need) return true;
  if (at_end_) return false;
  move_unread_to_next_area();
  std::uint8_t* to = areas_[current_].get();
  while (!at_end_ && available() < need) {
    const std::size_t room = capacity_ - end_;
    const std::int32_t got = in_.Read(to + end_, static_cast<std::int32_t>(room));
    if (got < 0) {
      failed_ = true;
      at_end_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < room) at_end_ = true;
  }
  return available() >= need;
}

// Parts of at least this many bytes, so that a short file is read in one.
constexpr std::size_t kLeastReadPart = 256 * 1024;

void RecordReader::start_fill_at_offsets() {
  move_unread_to_next_area();
  const std::size_t room = capacity_ - end_;
  const std::size_t parts =
      std::clamp<std::size_t>(room / kLeastReadPart, 1, static_cast<std::size_t>(parts_));
  fill_parts_.resize(parts);
  for (std::size_t j = 0; j < parts; ++j) {
    Part& p = fill_parts_[j];
    const std::size_t from = room * j / parts, to = room * (j + 1) / parts;
    p.at = end_ + from;
    p.count = to - from;
    p.offset = file_in_->Position() + static_cast<std::int64_t>(from);
    p.got = 0;
  }
}

void RecordReader::read_fill_part(std::size_t j) {
  Part& p = fill_parts_[j];
  p.got = file_in_->ReadAt(areas_[current_].get() + p.at, static_cast<std::int32_t>(p.count), p.offset);
}

void RecordReader::finish_fill_at_offsets() {
  std::size_t got = 0;
  for (const Part& p : fill_parts_) {
    if (p.got < 0) {
      failed_ = true;
      at_end_ = true;
      break;
    }
    got += static_cast<std::size_t>(p.got);
    if (static_cast<std::size_t>(p.got) < p.count) {
      at_end_ = true;
      break;
    }
  }
  end_ += got;
  file_in_->Moved(static_cast<std::int64_t>(got));
  fill_parts_.clear();
}

bool RecordReader::read_le32(std::int32_t& value) {
  if (!fill(4)) return false;
  value = static_cast<std::int32_t>(base::load32_le(next()));
  consume(4);
  return true;
}

// The records taken since the last run was deciphered: their ranges for
// the cipher, their plain bytes for the writer, and each one's padded
// length and plain bytes, counted once it is written.
struct RecordReader::Run {
  std::vector<CipherRange> ranges;
  std::vector<ByteSpan> plain;
  std::vector<std::pair<std::int32_t, std::int32_t>> sizes;

  void add(std::uint8_t* data, std::int32_t length, std::int32_t padded) {
    CipherRange range;
    range.data = data;
    range.length = static_cast<std::size_t>(padded);
    ranges.push_back(range);
    plain.push_back({data, static_cast<std::size_t>(length)});
    sizes.emplace_back(padded, length);
  }
};

// One read_records call: its writer and callbacks, the run being
// gathered, and for each area the pieces handed to the writer when its
// last run was: the area is filled again only once that many are written.
struct RecordReader::Pass {
  Pass(ByteSink& out, bool own_thread, const Cipher& cipher, const Counted& counted)
      : writer(out, own_thread), cipher(cipher), counted(counted) {}
  WriteBehind writer;
  const Cipher& cipher;
  const Counted& counted;
  Run run;
  std::uint64_t handed_with[kMostAreas] = {};
};

Result RecordReader::read_records(ByteSink& out, std::int32_t plain_size, std::int32_t bytes_out,
                                  const Cipher& cipher, const Counted& counted) {
  Pass pass(out, writer_thread_, cipher, counted);
  Result result = Ok;
  while (bytes_out != plain_size) {
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) return Stopped;
    if (const std::optional<Result> end = take_record(pass, bytes_out)) {
      result = *end;
      break;
    }
  }
  if (result == CannotCreateOutput) return result;
  // The last run; the trailer is read only once every record is written,
  // for its fill may move on to any area.
  if (!next_run(pass, 0) || !release_areas_written(pass) || !pass.writer.finish()) return CannotCreateOutput;
  return result;
}

bool RecordReader::release_areas_written(Pass& pass) {
  // The trailer's fill, if it needs one, moves on to the next area; once
  // the input has ended it needs none.
  const int kept = at_end_ ? 1 : 2;
  for (int k = kept; k < area_count_; ++k) {
    const int area = (current_ + k) % area_count_;
    if (!pass.writer.wait_written(pass.handed_with[area])) return false;
    areas_[area].reset();
  }
  return true;
}

std::optional<Result> RecordReader::take_record(Pass& pass, std::int32_t& bytes_out) {
  if (!make_available(pass, 4)) return CannotCreateOutput;
  // Not one byte of a length left: the records have ended.
  if (available() < 4) return available() != 0 || failed_ ? RecordCutShort : Ok;
  const std::int32_t length = static_cast<std::int32_t>(base::load32_le(next()));
  if (length < 0 || length > buffer_size_) return ChunkLengthOutOfRange;
  const std::int32_t padded = padded_length(length);
  if (!make_available(pass, 4 + padded)) return CannotCreateOutput;
  if (available() < 4 + padded) return RecordCutShort;
  std::uint8_t* data = next() + 4;
  consume(4 + padded);
  pass.run.add(data, length, padded);
  bytes_out = wrap_add(bytes_out, length);
  return std::nullopt;
}

bool RecordReader::make_available(Pass& pass, std::int32_t need) {
  return available() >= need || next_run(pass, need);
}

bool RecordReader::next_run(Pass& pass, std::int32_t need) {
  const int area = current_;
  const bool filling = fills(need);
  if (filling && !pass.writer.wait_written(pass.handed_with[(current_ + 1) % area_count_])) return false;
  decipher_run(pass, filling ? need : 0);
  hand_over_run(pass, area);
  return pass.writer.ok();
}

void RecordReader::decipher_run(Pass& pass, std::int32_t fill_to) {
  Run& run = pass.run;
  const bool writer_behind = pass.writer.behind();
  if (file_in_ == nullptr) {
    Beside beside{0, {}, writer_behind};
    if (fill_to > 0) beside = {1, [&](std::size_t) { fill(fill_to); }, writer_behind};
    pass.cipher(run.ranges.data(), run.ranges.size(), &beside);
    return;
  }
  if (fill_to > 0) start_fill_at_offsets();
  const Beside beside{fill_parts_.size(), [&](std::size_t i) { read_fill_part(i); }, writer_behind};
  pass.cipher(run.ranges.data(), run.ranges.size(), &beside);
  if (fill_to > 0) finish_fill_at_offsets();
}

void RecordReader::hand_over_run(Pass& pass, int area) {
  Run& run = pass.run;
  if (!run.ranges.empty()) {
    pass.handed_with[area] =
        pass.writer.hand_over(std::move(run.plain), [&counted = pass.counted, sizes = std::move(run.sizes)] {
          for (const auto& [padded, written] : sizes) counted(padded, written);
        });
  }
  run.ranges.clear();
  run.plain.clear();
  run.sizes.clear();
}

}  // namespace quarnel::component
