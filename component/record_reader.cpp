#include "component/record_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "cipher/bytes.h"
#include "component/operation_support.h"
#include "container/layout.h"

namespace quarnel::container {

RecordReader::RecordReader(ByteSource& in, std::int32_t buffer_size) : in_(in), B_(buffer_size) {
  // Room for a batch and one more record of the largest kind; with no room
  // for that, room for one record. A source that knows its size needs no
  // more than that and one byte (so that its first read finds the end),
  // and never less than one record.
  const std::size_t one = static_cast<std::size_t>(buffer_size) + 4;
  std::size_t batch = static_cast<std::size_t>(kChunksPerBatch + 1) * one;
  if (in.Size() >= 0 && static_cast<std::uint64_t>(in.Size()) < batch)
    batch = std::max(one, static_cast<std::size_t>(in.Size()) + 1);
  for (std::size_t room : {batch, one}) {
    for (auto& a : areas_) a.reset(new (std::nothrow) std::uint8_t[room]);
    if (areas_[0] && areas_[1]) {
      capacity_ = room;
      break;
    }
  }
}

bool RecordReader::fill(std::int32_t need) {
  if (available() >= need) return true;
  if (at_end_) return false;
  std::uint8_t* to = areas_[1 - current_].get();
  std::memcpy(to, next(), end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  current_ = 1 - current_;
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

bool RecordReader::read_le32(std::int32_t& value) {
  if (!fill(4)) return false;
  value = static_cast<std::int32_t>(load32_le(next()));
  consume(4);
  return true;
}

Result RecordReader::read_records(ByteSink& out, std::int32_t plain_size, std::int32_t bytes_out,
                                  const Cipher& cipher, const Counted& counted) {
  std::vector<CipherRange> run;
  std::vector<ByteSpan> plain, written_before;
  std::vector<std::int32_t> padded_before;
  // The plain bytes of the run deciphered last, still to be written.
  auto count_before = [&] {
    for (std::size_t i = 0; i < written_before.size(); ++i)
      counted(padded_before[i], static_cast<std::int32_t>(written_before[i].count));
    written_before.clear();
    padded_before.clear();
  };
  // Deciphers the records gathered so far; beside that, writes the run
  // before them and, with `need` above 0, fills the window to that many bytes.
  auto next_run = [&](std::int32_t need) {
    bool written = true;
    const std::function<void()> beside = [&] {
      if (!written_before.empty()) written = out.WriteGathered(written_before.data(), written_before.size());
      if (written && need > 0) fill(need);
    };
    cipher(run.data(), run.size(), &beside);
    if (!written) return false;
    count_before();
    written_before.swap(plain);
    for (const CipherRange& r : run) padded_before.push_back(static_cast<std::int32_t>(r.length));
    run.clear();
    plain.clear();
    return true;
  };
  auto finish_runs = [&] {
    if (!next_run(0)) return false;
    if (!written_before.empty() && !out.WriteGathered(written_before.data(), written_before.size()))
      return false;
    count_before();
    return true;
  };
  Result failure = Ok;
  // The plain bytes with the records gathered but not yet written.
  while (bytes_out != plain_size) {
    if (available() < 4 && !next_run(4)) return CannotCreateOutput;
    if (available() < 4) {
      if (available() != 0 || failed_) failure = RecordCutShort;
      break;  // not one byte of a length left: the records have ended
    }
    const std::int32_t len = static_cast<std::int32_t>(load32_le(next()));
    if (len < 0 || len > B_) {
      failure = ChunkLengthOutOfRange;
      break;
    }
    const std::int32_t padded = padded_length(len);
    if (available() < 4 + padded && !next_run(4 + padded)) return CannotCreateOutput;
    if (available() < 4 + padded) {
      failure = RecordCutShort;
      break;
    }
    std::uint8_t* data = next() + 4;
    consume(4 + padded);
    CipherRange record;
    record.data = data;
    record.length = static_cast<std::size_t>(padded);
    run.push_back(record);
    plain.push_back({data, static_cast<std::size_t>(len)});
    bytes_out = wrap_add(bytes_out, len);
  }
  if (!finish_runs()) return CannotCreateOutput;
  return failure;
}

}  // namespace quarnel::container
