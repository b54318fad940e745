// In-place buffer encryption with chaining and the two running checksums.
#include <quarnel/quarnel.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "cipher/checksum.h"
#include "component/cipher_range.h"
#include "component/operations.h"
#include "platform/system_error.h"
#include "platform/worker_pool.h"

using quarnel::component::Operations;

void TQuarnel::InitialiseCBCValue() {
  Operations::chain(*this) = {};
  FCRCPlain = quarnel::cipher::kChecksumSeed;
  FCRCEncrypted = quarnel::cipher::kChecksumSeed;
}

// Below this many bytes the one-table loop is quicker than the call into
// the fastest checksum path, which has to load its tables or constants
// first: a key check, a short text. Both give the same value; a test holds
// them together at lengths around the switch.
constexpr std::int32_t kShortChecksum = 32;

void TQuarnel::CalculateCRC(std::uint32_t& CRCAccum, const std::uint8_t* CBlock,
                            std::int32_t BlockLen) const {
  if (BlockLen <= 0) return;
  if (BlockLen < kShortChecksum) {
    std::uint32_t crc = CRCAccum;
    for (std::int32_t i = 0; i < BlockLen; ++i) crc = CRCTable[((crc >> 24) ^ CBlock[i]) & 0xFF] ^ (crc << 8);
    CRCAccum = crc;
    return;
  }
  CRCAccum = quarnel::cipher::crc_update(CRCAccum, {CBlock, static_cast<std::size_t>(BlockLen)});
}

namespace {

using quarnel::CipherRange;
using quarnel::cipher::BlockOperation;
using quarnel::cipher::TCipherBlock;

// Below this a call stays on its thread: starting the others costs more
// than they save.
constexpr std::size_t kThreadedCall = 1 << 20;
// A call is cut into many more ranges than there are threads, and each
// thread takes the next range as it finishes one: a thread that shares its
// core with another program then holds up only its own ranges, not the
// whole call. At most kMostRanges ranges, of kLeastRange bytes or more.
constexpr std::size_t kLeastRange = 128 * 1024;
constexpr std::size_t kMostRanges = 256;

quarnel::cipher::BlockOperation operation(bool encrypt, bool chained) {
  return encrypt ? (chained ? quarnel::cipher::BlockOperation::EncryptChained
                            : quarnel::cipher::BlockOperation::EncryptPlain)
                 : (chained ? quarnel::cipher::BlockOperation::DecryptChained
                            : quarnel::cipher::BlockOperation::DecryptPlain);
}

std::size_t total_length(std::span<const CipherRange> ranges) {
  std::size_t total = 0;
  for (const CipherRange& r : ranges) total += r.length;
  return total;
}

// A file operation goes no faster than its output is written. While the
// writer is behind, the cipher can spare a thread: the writer then has a
// processor to itself instead of sharing one with the cipher. While the
// cipher is behind, it takes every thread.
std::size_t most_extra_threads(const quarnel::Beside* file_work, std::int32_t threads) {
  return file_work != nullptr && file_work->writer_behind && threads >= 2
             ? static_cast<std::size_t>(threads - 2)
             : static_cast<std::size_t>(-1);
}

// The system error each job beside the cipher met, kept apart per job and
// recorded on the calling thread afterwards, in the jobs' order.
class BesideErrors {
 public:
  explicit BesideErrors(std::size_t count) : errors_(count, 0) {}
  void run(const quarnel::Beside& beside, std::size_t i) {
    errors_[i] = quarnel::platform::system_error_of([&] { beside.job(i); });
  }
  void record() const {
    for (std::int32_t e : errors_) quarnel::platform::record_system_error(e);
  }

 private:
  std::vector<std::int32_t> errors_;
};

// Which jobs of a run come first, for the threads to take at once: the
// file work, beside a cipher spread over many ranges; or the cipher, when
// it is one long job (the ranges in turn: a chained encryption is one chain).
enum class TakenFirst { FileWork, Cipher };

// The `count` jobs of the cipher, `cipher_job(i)`, and the jobs of
// `file_work` (if any) on the workers, with the system errors of the file
// work carried back to the calling thread.
template <class CipherJob>
void run_beside_file_work(quarnel::platform::WorkerPool& workers, std::size_t count,
                          const CipherJob& cipher_job, const quarnel::Beside* file_work, TakenFirst first,
                          std::size_t most_extra) {
  const std::size_t jobs = file_work != nullptr ? file_work->count : 0;
  const std::size_t file_from = first == TakenFirst::FileWork ? 0 : count;
  const std::size_t cipher_from = first == TakenFirst::FileWork ? jobs : 0;
  BesideErrors errors(jobs);
  workers.run(
      count + jobs,
      [&](std::size_t i) {
        if (i >= file_from && i - file_from < jobs) {
          errors.run(*file_work, i - file_from);
        } else {
          cipher_job(i - cipher_from);
        }
      },
      most_extra);
  errors.record();
}

// Every range but the first starts its checksums from zero, to be joined
// in order afterwards; in a chained decryption each range starts from the
// last cipher block of the range before it, read before any range
// overwrites it. The ranges need not touch: a file's records lie apart.
void start_ranges(std::span<CipherRange> ranges, const quarnel::cipher::TCipherBlock& chain,
                  std::uint32_t crc_in, std::uint32_t crc_out) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    CipherRange& r = ranges[i];
    r.chain = chain;
    if (i > 0 && ranges[i - 1].length >= 8) {
      const CipherRange& before = ranges[i - 1];
      const std::uint8_t* last = before.data + (before.length / 8 - 1) * 8;
      r.chain = {quarnel::base::load32_le(last), quarnel::base::load32_le(last + 4)};
    } else if (i > 0) {
      r.chain = ranges[i - 1].chain;
    }
    r.crc_in = i == 0 ? crc_in : 0;
    r.crc_out = i == 0 ? crc_out : 0;
  }
}

// The ranges' checksums joined in order: those of one call over all of them.
void join_checksums(std::span<const CipherRange> ranges, std::uint32_t& crc_in, std::uint32_t& crc_out) {
  crc_in = ranges[0].crc_in;
  crc_out = ranges[0].crc_out;
  std::size_t shift_length = 0;
  quarnel::cipher::CrcShift shift{1};
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].length != shift_length) {
      shift_length = ranges[i].length;
      shift = quarnel::cipher::crc_shift_for(shift_length);
    }
    crc_in = quarnel::cipher::crc_combine(crc_in, ranges[i].crc_in, shift);
    crc_out = quarnel::cipher::crc_combine(crc_out, ranges[i].crc_out, shift);
  }
}

}  // namespace

namespace quarnel::component {

bool Operations::Spreads(const TQuarnel& q, bool Encrypt, std::size_t n) {
  return added_or_defaults(q).FThreadCount > 1 && n >= kThreadedCall && !(Encrypt && q.FCBCMode);
}

platform::WorkerPool& Operations::Workers(TQuarnel& q) {
  AddedState& x = added(q);
  if (!x.FWorkers)
    x.FWorkers = std::make_unique<platform::WorkerPool>(static_cast<unsigned>(x.FThreadCount - 1));
  return *x.FWorkers;
}

void Operations::CipherInPlace(TQuarnel& q, bool Encrypt, std::uint8_t* p, std::size_t n,
                               const Beside* FileWork) {
  std::array<quarnel::CipherRange, kMostRanges> ranges;
  std::size_t count = 1;
  ranges[0].data = p;
  ranges[0].length = n;
  if (Spreads(q, Encrypt, n)) {
    const std::size_t blocks = n / 8;
    const std::size_t range_blocks = std::max(kLeastRange / 8, (blocks + kMostRanges - 1) / kMostRanges);
    count = (blocks + range_blocks - 1) / range_blocks;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t begin = 8 * range_blocks * i;
      ranges[i].data = p + begin;
      ranges[i].length = i + 1 == count ? n - begin : 8 * range_blocks;
    }
  }
  CipherRanges(q, Encrypt, ranges.data(), count, FileWork);
}

// In place over `n` bytes, whole blocks then the tail, with the checksum
// over the input before and the one over the output after, a piece at a
// time: a piece stays in the first-level cache from the first checksum to
// the second.
void Operations::CipherOneRange(const TQuarnel& q, quarnel::cipher::BlockOperation op, std::uint8_t* p,
                                std::size_t n, quarnel::cipher::TCipherBlock& chain, std::uint32_t& crc_in,
                                std::uint32_t& crc_out) {
  constexpr std::size_t kPiece = 16 * 1024;  // a multiple of the block size
  while (n > 0) {
    const std::size_t len = std::min(n, kPiece);
    q.CalculateCRC(crc_in, p, static_cast<std::int32_t>(len));
    quarnel::cipher::cipher_blocks(boxes(q), op, p, len / 8, chain);
    q.CalculateCRC(crc_out, p, static_cast<std::int32_t>(len));
    p += len;
    n -= len;
  }
}

// Also the file operations' batches: records whose data lies apart in one
// large buffer, taken as one call over their concatenation would be. A
// large call spreads its ranges over the threads, each range with a chain
// and checksums of its own, joined afterwards. Otherwise the ranges go in
// turn, on one thread; with more than one thread, the jobs of `FileWork`
// (the file's reads and writes) run on the others beside them, and with
// one, they run first, in order.
void Operations::CipherRanges(TQuarnel& q, bool Encrypt, CipherRange* range_list, std::size_t count,
                              const Beside* FileWork) {
  const std::span<CipherRange> ranges(range_list, count);
  const quarnel::cipher::BlockOperation op = operation(Encrypt, q.FCBCMode);
  std::uint32_t& crc_in = Encrypt ? q.FCRCPlain : q.FCRCEncrypted;
  std::uint32_t& crc_out = Encrypt ? q.FCRCEncrypted : q.FCRCPlain;
  const std::int32_t threads = added_or_defaults(q).FThreadCount;
  const std::size_t most_extra = most_extra_threads(FileWork, threads);
  if (!ranges.empty() && Spreads(q, Encrypt, total_length(ranges))) {
    start_ranges(ranges, chain(q), crc_in, crc_out);
    auto one_range = [&](std::size_t i) {
      CipherRange& r = ranges[i];
      CipherOneRange(q, op, r.data, r.length, r.chain, r.crc_in, r.crc_out);
    };
    run_beside_file_work(Workers(q), count, one_range, FileWork, TakenFirst::FileWork, most_extra);
    join_checksums(ranges, crc_in, crc_out);
    if (op == quarnel::cipher::BlockOperation::DecryptChained) chain(q) = ranges.back().chain;
    return;
  }
  auto in_turn = [&](std::size_t) {
    for (CipherRange& r : ranges) CipherOneRange(q, op, r.data, r.length, chain(q), crc_in, crc_out);
  };
  if (FileWork != nullptr && FileWork->count > 0 && threads > 1) {
    run_beside_file_work(Workers(q), 1, in_turn, FileWork, TakenFirst::Cipher, most_extra);
    return;
  }
  if (FileWork != nullptr)
    for (std::size_t i = 0; i < FileWork->count; ++i) FileWork->job(i);
  in_turn(0);
}

void Operations::BlockInPlace(TQuarnel& q, bool Encrypt, void* Cblock, std::int32_t blocklen) {
  if (!q.FFileMode) q.InitialiseCBCValue();
  if (blocklen <= 0) return;
  CipherInPlace(q, Encrypt, static_cast<std::uint8_t*>(Cblock), static_cast<std::size_t>(blocklen));
}

// Inside a running operation its chain, checksums and threads are the
// operation's, which may be using them at this moment on another thread.
void Operations::CipherAside(const TQuarnel& q, bool Encrypt, std::uint8_t* p, std::size_t n) {
  quarnel::cipher::TCipherBlock own_chain{};
  std::uint32_t crc_in = quarnel::cipher::kChecksumSeed, crc_out = quarnel::cipher::kChecksumSeed;
  CipherOneRange(q, operation(Encrypt, q.FCBCMode), p, n, own_chain, crc_in, crc_out);
}

}  // namespace quarnel::component

void TQuarnel::EncryptBlock(void* Cblock, std::int32_t blocklen) {
  if (!Operations::added_or_defaults(*this).FBusy)
    return Operations::BlockInPlace(*this, true, Cblock, blocklen);
  if (blocklen > 0)
    Operations::CipherAside(*this, true, static_cast<std::uint8_t*>(Cblock),
                            static_cast<std::size_t>(blocklen));
}

void TQuarnel::DecryptBlock(void* Cblock, std::int32_t blocklen) {
  if (!Operations::added_or_defaults(*this).FBusy)
    return Operations::BlockInPlace(*this, false, Cblock, blocklen);
  if (blocklen > 0)
    Operations::CipherAside(*this, false, static_cast<std::uint8_t*>(Cblock),
                            static_cast<std::size_t>(blocklen));
}
