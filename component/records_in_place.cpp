// A plain-mode container's records enciphered again where they lie: when
// the old and the new container share the buffer size, every record keeps
// its length field and its place, so one pass over each batch of records
// deciphers each chunk under the old key and enciphers it under the new
// one while it is still in the cache, and the batch goes out as it came in.
#include <quarnel/quarnel.h>
#include <quarnel/result.h>
#include <quarnel/wipe.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "cipher/block_core.h"
#include "cipher/checksum.h"
#include "component/operation_support.h"
#include "component/operations.h"
#include "component/write_behind.h"
#include "container/layout.h"
#include "platform/file_services.h"
#include "platform/large_area.h"
#include "platform/system_error.h"
#include "platform/worker_pool.h"

namespace quarnel::component {

using container::padded_length;

namespace {

// Records per batch, as an encryption's batches hold chunks.
constexpr std::int64_t kRecordsPerBatch = kChunksPerBatch;
// One job of a batch takes whole chunks of at least this many bytes.
constexpr std::size_t kLeastJob = 128 * 1024;
// Below this a batch stays on the calling thread.
constexpr std::size_t kThreadedBatch = 1 << 20;

// The layout the records must have for a pass in place: whole chunks of
// the buffer size, then the short rest, if any.
struct Records {
  std::int32_t B = 0;
  std::int64_t whole = 0;  // chunks of B bytes
  std::int32_t rest = 0;   // plain bytes of a short last chunk, 0 for none
  std::int64_t count() const { return whole + (rest > 0 ? 1 : 0); }
  std::int64_t record_at(std::int64_t i) const { return i * (4 + std::int64_t{B}); }
  std::int64_t bytes() const {
    return whole * (4 + std::int64_t{B}) + (rest > 0 ? 4 + padded_length(rest) : 0);
  }
  std::int32_t length(std::int64_t i) const { return i < whole ? B : rest; }
};

Records records_of(std::int32_t plain_size, std::int32_t B) {
  return {B, plain_size / B, plain_size % B};
}

// The working checksums of one job: over the old cipher bytes, the plain
// bytes and the new cipher bytes of its chunks.
struct alignas(64) JobChecksums {
  std::uint32_t old_cipher = 0, plain = 0, new_cipher = 0;
};

}  // namespace

bool Operations::RecordsRekeyInPlace(const TQuarnel& from, const TQuarnel& to, platform::FileHandle in,
                                     std::int64_t records_at, std::int64_t file_size) {
  if (from.FCBCMode || to.FCBCMode || from.FBufferSize != to.FBufferSize) return false;
  const std::int32_t B = to.FBufferSize;
  if (B <= 0 || padded_length(B) != B || from.FPlainFileSize < 0) return false;
  const Records r = records_of(from.FPlainFileSize, B);
  // Exactly the records, then the two checksums: anything else (bytes
  // after the end, a container cut short) goes the general way, which
  // tells what it is.
  if (records_at + r.bytes() + 8 != file_size) return false;
  // Every length field as this writer lays them out: another writer's
  // chunks may be shorter, and their records would not keep their places.
  for (std::int64_t i = 0; i < r.count(); ++i) {
    std::uint8_t field[4];
    if (platform::read_at(in, field, 4, records_at + r.record_at(i)) != 4) return false;
    if (static_cast<std::int32_t>(base::load32_le(field)) != r.length(i)) return false;
  }
  return true;
}

std::int32_t Operations::RekeyRecordsInPlace(TQuarnel& from, TQuarnel& to, platform::FileHandle in,
                                             std::int64_t records_at, ByteSink& out) {
  AddedState& x = added(to);
  const std::int32_t B = to.FBufferSize;
  const Records r = records_of(from.FPlainFileSize, B);
  const std::size_t record = 4 + static_cast<std::size_t>(B);
  const std::int64_t per_batch = kRecordsPerBatch;
  const std::int32_t threads = x.FThreadCount;
  // One area is enciphered again while the next is read and the one before
  // is written; with one thread, or a single batch, one area does.
  const bool behind = threads > 1 && r.count() > per_batch;
  const int area_count = behind ? 3 : 1;
  const std::size_t area_size =
      static_cast<std::size_t>(std::min(per_batch, std::max<std::int64_t>(r.count(), 1))) * record;
  // The plain bytes stay in an area only between the two ciphers of a
  // chunk, but they are there: locked against paging where allowed, and
  // wiped when it goes.
  struct Area {
    platform::LargeArea bytes;
    std::size_t size = 0;
    bool locked = false;
    ~Area() {
      if (!bytes) return;
      quarnel::wipe(bytes.get(), size);
      if (locked) platform::unlock_memory(bytes.get(), size);
    }
  };
  std::array<Area, 3> areas;
  for (int i = 0; i < area_count; ++i) {
    areas[i].bytes = platform::LargeArea(area_size);
    if (!areas[i].bytes) return quarnel::OutOfMemory;
    areas[i].size = area_size;
    areas[i].locked = platform::lock_memory(areas[i].bytes.get(), area_size);
  }

  // The pad bytes of a short last chunk are those the encryption's buffer
  // held there: the new cipher bytes of the chunk before, or in a first
  // chunk the new key check and zeros.
  const std::int32_t padded_rest = padded_length(r.rest);
  std::array<std::uint8_t, 8> held{};
  if (r.rest > 0)
    std::memcpy(held.data(), to.FBuffer.get() + r.rest, static_cast<std::size_t>(padded_rest - r.rest));

  std::uint32_t old_cipher = quarnel::cipher::kChecksumSeed;
  std::uint32_t old_plain = quarnel::cipher::kChecksumSeed;
  std::uint32_t new_plain = quarnel::cipher::kChecksumSeed;
  std::uint32_t new_cipher = quarnel::cipher::kChecksumSeed;
  const quarnel::cipher::CipherState& old_boxes = boxes(from);
  const quarnel::cipher::CipherState& new_boxes = boxes(to);
  // Plain mode keeps no chain; the block operation takes one all the same.
  const auto chunks_in_place = [&](std::uint8_t* p, std::size_t n, JobChecksums& c) {
    constexpr std::size_t kPiece = 16 * 1024;  // stays in the first-level cache through all five steps
    quarnel::cipher::TCipherBlock chain{};
    for (std::size_t at = 0; at < n; at += kPiece) {
      const std::size_t len = std::min(n - at, kPiece);
      const auto l32 = static_cast<std::int32_t>(len);
      from.CalculateCRC(c.old_cipher, p + at, l32);
      quarnel::cipher::cipher_blocks(old_boxes, quarnel::cipher::BlockOperation::DecryptPlain, p + at,
                                     len / 8, chain);
      from.CalculateCRC(c.plain, p + at, l32);
      quarnel::cipher::cipher_blocks(new_boxes, quarnel::cipher::BlockOperation::EncryptPlain, p + at,
                                     len / 8, chain);
      from.CalculateCRC(c.new_cipher, p + at, l32);
    }
  };

  // The bytes of the batch from record `first`, and its reading into `a`.
  const auto batch_bytes = [&](std::int64_t first) {
    const std::int64_t last = std::min(r.count(), first + per_batch);
    const std::int64_t whole = std::max<std::int64_t>(0, std::min(last, r.whole) - first);
    return static_cast<std::size_t>(whole) * record +
           (last > r.whole ? 4 + static_cast<std::size_t>(padded_rest) : 0);
  };
  const auto read_batch = [&](std::uint8_t* a, std::int64_t first) {
    const auto n = static_cast<std::int32_t>(batch_bytes(first));
    return platform::read_at(in, a, n, records_at + r.record_at(first)) == n;
  };

  WriteBehind writer(out, behind);
  std::array<std::uint64_t, 3> handed_with{};
  const std::size_t chunks_per_job = std::max<std::size_t>(1, kLeastJob / static_cast<std::size_t>(B));
  std::vector<JobChecksums> jobs;
  TByteProgress* const bytes_progress = added_or_defaults(to).FByteProgress;
  bool got = read_batch(areas[0].bytes.get(), 0);
  int current = 0;
  for (std::int64_t first = 0; first < r.count(); first += per_batch) {
    if (!got) return quarnel::CannotOpenInput;
    if (x.FStopRequested.load(std::memory_order_relaxed)) return quarnel::Stopped;
    const std::int64_t last = std::min(r.count(), first + per_batch);  // one past
    const std::int64_t whole = std::max<std::int64_t>(0, std::min(last, r.whole) - first);
    const bool short_chunk = last > r.whole;
    const std::size_t n = batch_bytes(first);
    std::uint8_t* const a = areas[current].bytes.get();
    // The fields were looked at before: one that differs now was written meanwhile.
    for (std::int64_t i = first; i < last; ++i)
      if (static_cast<std::int32_t>(base::load32_le(a + static_cast<std::size_t>(i - first) * record)) !=
          r.length(i))
        return quarnel::CannotOpenInput;

    // The next batch is read beside the cipher of this one, into the area
    // whose batch was written first.
    const int next = (current + 1) % area_count;
    const bool read_beside = behind && last < r.count();
    if (read_beside && !writer.wait_written(handed_with[next])) return quarnel::CannotCreateOutput;
    std::int32_t read_error = 0;
    bool next_got = true;

    // The whole chunks, in jobs of neighbouring chunks, each with checksums
    // of its own joined in order afterwards.
    const std::size_t job_count = (static_cast<std::size_t>(whole) + chunks_per_job - 1) / chunks_per_job;
    jobs.assign(job_count, JobChecksums{});
    const std::size_t beside = read_beside ? 1 : 0;
    const auto job = [&](std::size_t k) {
      if (k < beside) {
        read_error = platform::system_error_of([&] { next_got = read_batch(areas[next].bytes.get(), last); });
        return;
      }
      const std::size_t j = k - beside;
      JobChecksums& c = jobs[j];
      if (j == 0) c = {old_cipher, old_plain, new_cipher};
      const std::size_t end = std::min(static_cast<std::size_t>(whole), (j + 1) * chunks_per_job);
      for (std::size_t i = j * chunks_per_job; i < end; ++i)
        chunks_in_place(a + i * record + 4, static_cast<std::size_t>(B), c);
    };
    if (threads > 1 &&
        (beside > 0 || (job_count > 1 && static_cast<std::size_t>(whole) * record >= kThreadedBatch))) {
      Workers(to).run(job_count + beside, job);
    } else {
      for (std::size_t k = 0; k < job_count + beside; ++k) job(k);
    }
    platform::record_system_error(read_error);
    if (job_count > 0) {
      old_cipher = jobs[0].old_cipher;
      old_plain = jobs[0].plain;
      new_cipher = jobs[0].new_cipher;
      for (std::size_t j = 1; j < job_count; ++j) {
        const std::size_t end = std::min(static_cast<std::size_t>(whole), (j + 1) * chunks_per_job);
        const quarnel::cipher::CrcShift shift =
            quarnel::cipher::crc_shift_for((end - j * chunks_per_job) * static_cast<std::size_t>(B));
        old_cipher = quarnel::cipher::crc_combine(old_cipher, jobs[j].old_cipher, shift);
        old_plain = quarnel::cipher::crc_combine(old_plain, jobs[j].plain, shift);
        new_cipher = quarnel::cipher::crc_combine(new_cipher, jobs[j].new_cipher, shift);
      }
      // Until the short chunk the new plain bytes are the old ones.
      new_plain = old_plain;
      if (r.rest > 0) {
        const std::uint8_t* before = a + static_cast<std::size_t>(whole - 1) * record + 4;
        std::memcpy(held.data(), before + r.rest, static_cast<std::size_t>(padded_rest - r.rest));
      }
    }
    if (short_chunk) {
      // The old pad bytes count into the old checksums as they stand; the
      // new plain chunk takes the new pad bytes before it is enciphered.
      std::uint8_t* p = a + static_cast<std::size_t>(whole) * record + 4;
      const std::size_t len = static_cast<std::size_t>(padded_rest);
      quarnel::cipher::TCipherBlock chain{};
      from.CalculateCRC(old_cipher, p, padded_rest);
      quarnel::cipher::cipher_blocks(old_boxes, quarnel::cipher::BlockOperation::DecryptPlain, p, len / 8,
                                     chain);
      from.CalculateCRC(old_plain, p, padded_rest);
      std::memcpy(p + r.rest, held.data(), static_cast<std::size_t>(padded_rest - r.rest));
      from.CalculateCRC(new_plain, p, padded_rest);
      quarnel::cipher::cipher_blocks(new_boxes, quarnel::cipher::BlockOperation::EncryptPlain, p, len / 8,
                                     chain);
      from.CalculateCRC(new_cipher, p, padded_rest);
    }
    const auto plain = static_cast<std::int32_t>(std::min<std::int64_t>(to.FPlainFileSize, last * B) -
                                                 std::min<std::int64_t>(to.FPlainFileSize, first * B));
    // Counted once written, in order, on this thread.
    handed_with[current] = writer.hand_over({ByteSpan{a, n}}, [&to, plain, n, bytes_progress] {
      to.FBytesIn += plain;
      to.FBytesOut = wrap_add(to.FBytesOut, static_cast<std::int64_t>(n));
      ProgressStep(to, to.FBytesIn);
      if (bytes_progress != nullptr) bytes_progress->PlainBytes(to.FBytesIn, to.FPlainFileSize);
    });
    if (!writer.ok()) return quarnel::CannotCreateOutput;
    if (!behind && last < r.count()) {
      // One area: its batch is written before the next is read into it.
      if (!writer.wait_written(handed_with[current])) return quarnel::CannotCreateOutput;
      next_got = read_batch(a, last);
    }
    got = next_got;
    current = next;
  }
  if (!writer.finish()) return quarnel::CannotCreateOutput;
  to.FCRCPlain = new_plain;
  to.FCRCEncrypted = new_cipher;

  // The old container's own checksums, as its decryption checks them.
  std::uint8_t trailer[8];
  if (platform::read_at(in, trailer, 8, records_at + r.bytes()) != 8) return quarnel::CannotOpenInput;
  std::int32_t result = quarnel::Ok;
  if (base::load32_le(trailer) != old_plain) result = quarnel::PlainChecksumMismatch;
  if (base::load32_le(trailer + 4) != old_cipher) result = quarnel::CipherChecksumMismatch;
  return result;
}

}  // namespace quarnel::component
