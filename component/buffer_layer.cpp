// In-place buffer encryption with chaining and the two running checksums.
#include <quarnel/quarnel.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "cipher/bytes.h"
#include "cipher/checksum.h"
#include "component/cipher_range.h"
#include "component/field_types.h"
#include "platform/system_error.h"
#include "platform/worker_pool.h"

void TQuarnel::InitialiseCBCValue() {
  Chain() = {};
  FCRCPlain = quarnel::kChecksumSeed;
  FCRCEncrypted = quarnel::kChecksumSeed;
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
  CRCAccum = quarnel::crc_update(CRCAccum, {CBlock, static_cast<std::size_t>(BlockLen)});
}

namespace {

using quarnel::CipherState;
using quarnel::TCipherBlock;

enum class Operation { EncryptPlain, EncryptChained, DecryptPlain, DecryptChained };

// Fewer blocks than the widest kernel has lanes go one at a time.
constexpr std::size_t kFewBlocks = 6;

// Below this a call stays on its thread: starting the others costs more
// than they save.
constexpr std::size_t kThreadedCall = 1 << 20;
// A call is cut into many more ranges than there are threads, and each
// thread takes the next range as it finishes one: a thread that shares its
// core with another program then holds up only its own ranges, not the
// whole call. At most kMostRanges ranges, of kLeastRange bytes or more.
constexpr std::size_t kLeastRange = 128 * 1024;
constexpr std::size_t kMostRanges = 256;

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

// Every range but the first starts its checksums from zero and they are
// joined in order afterwards; in a chained decryption each range starts
// from the last cipher block of the range before it, read before any range
// overwrites it. The ranges need not touch: a file's records lie apart.
template <class RangeCipher>
void cipher_ranges(quarnel::platform::WorkerPool& workers, const RangeCipher& cipher_range, Operation op,
                   std::span<quarnel::CipherRange> ranges, TCipherBlock& chain, std::uint32_t& crc_in,
                   std::uint32_t& crc_out, const quarnel::Beside* beside, std::size_t most_extra) {
  const std::size_t count = ranges.size();
  for (std::size_t i = 0; i < count; ++i) {
    quarnel::CipherRange& r = ranges[i];
    r.chain = chain;
    if (i > 0 && ranges[i - 1].length >= 8) {
      const quarnel::CipherRange& before = ranges[i - 1];
      const std::uint8_t* last = before.data + (before.length / 8 - 1) * 8;
      r.chain = {quarnel::load32_le(last), quarnel::load32_le(last + 4)};
    } else if (i > 0) {
      r.chain = ranges[i - 1].chain;
    }
    r.crc_in = i == 0 ? crc_in : 0;
    r.crc_out = i == 0 ? crc_out : 0;
  }
  // The work beside the cipher comes first, so that threads take it at once.
  // The system errors it meets are carried back to the calling thread.
  const std::size_t first = beside != nullptr ? beside->count : 0;
  BesideErrors errors(first);
  workers.run(
      count + first,
      [&](std::size_t i) {
        if (i < first) {
          errors.run(*beside, i);
          return;
        }
        quarnel::CipherRange& r = ranges[i - first];
        cipher_range(r.data, r.length, r.chain, r.crc_in, r.crc_out);
      },
      most_extra);
  errors.record();
  crc_in = ranges[0].crc_in;
  crc_out = ranges[0].crc_out;
  std::size_t shift_length = 0;
  quarnel::CrcShift shift{1};
  for (std::size_t i = 1; i < count; ++i) {
    if (ranges[i].length != shift_length) {
      shift_length = ranges[i].length;
      shift = quarnel::crc_shift_for(shift_length);
    }
    crc_in = quarnel::crc_combine(crc_in, ranges[i].crc_in, shift);
    crc_out = quarnel::crc_combine(crc_out, ranges[i].crc_out, shift);
  }
  if (op == Operation::DecryptChained) chain = ranges[count - 1].chain;
}

Operation operation(bool encrypt, bool chained) {
  return encrypt ? (chained ? Operation::EncryptChained : Operation::EncryptPlain)
                 : (chained ? Operation::DecryptChained : Operation::DecryptPlain);
}

}  // namespace

bool TQuarnel::Spreads(bool Encrypt, std::size_t n) const {
  return FThreadCount > 1 && n >= kThreadedCall && !(Encrypt && FCBCMode);
}

quarnel::platform::WorkerPool& TQuarnel::Workers() {
  if (!FWorkers)
    FWorkers = std::make_unique<quarnel::platform::WorkerPool>(static_cast<unsigned>(FThreadCount - 1));
  return *FWorkers;
}

void TQuarnel::CipherInPlace(bool Encrypt, std::uint8_t* p, std::size_t n, const quarnel::Beside* FileWork) {
  std::array<quarnel::CipherRange, kMostRanges> ranges;
  std::size_t count = 1;
  ranges[0].data = p;
  ranges[0].length = n;
  if (Spreads(Encrypt, n)) {
    const std::size_t blocks = n / 8;
    const std::size_t range_blocks = std::max(kLeastRange / 8, (blocks + kMostRanges - 1) / kMostRanges);
    count = (blocks + range_blocks - 1) / range_blocks;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t begin = 8 * range_blocks * i;
      ranges[i].data = p + begin;
      ranges[i].length = i + 1 == count ? n - begin : 8 * range_blocks;
    }
  }
  CipherRanges(Encrypt, ranges.data(), count, FileWork);
}

// In place over `n` bytes, whole blocks then the tail, with the checksum
// over the input before and the one over the output after, a piece at a
// time: a piece stays in the first-level cache from the first checksum to
// the second. A piece of fewer blocks than the kernels' lanes goes block
// by block through the single-block routines.
void TQuarnel::CipherOneRange(int operation_code, std::uint8_t* p, std::size_t n, TCipherBlock& chain,
                              std::uint32_t& crc_in, std::uint32_t& crc_out) const {
  const auto op = static_cast<Operation>(operation_code);
  const CipherState& s = Boxes();
  constexpr std::size_t kPiece = 16 * 1024;  // a multiple of the block size
  while (n > 0) {
    const std::size_t len = std::min(n, kPiece);
    const std::size_t blocks = len / 8;
    CalculateCRC(crc_in, p, static_cast<std::int32_t>(len));
    if (blocks < kFewBlocks) {
      for (std::size_t k = 0; k < blocks; ++k) {
        std::uint8_t* b = p + 8 * k;
        std::uint32_t l = quarnel::load32_le(b), r = quarnel::load32_le(b + 4);
        if (op == Operation::EncryptChained) {
          l ^= chain.l1;
          r ^= chain.l2;
        }
        const TCipherBlock cipher{l, r};  // the input block, for the chain of a decryption
        if (op == Operation::EncryptPlain || op == Operation::EncryptChained) {
          ASMEncipher(l, r, &s);
        } else {
          ASMDecipher(l, r, &s);
        }
        if (op == Operation::EncryptChained) chain = {l, r};
        if (op == Operation::DecryptChained) {
          l ^= chain.l1;
          r ^= chain.l2;
          chain = cipher;
        }
        quarnel::store32_le(b, l);
        quarnel::store32_le(b + 4, r);
      }
    } else {
      switch (op) {
        case Operation::EncryptPlain:
          quarnel::encrypt_blocks_plain(s, p, blocks);
          break;
        case Operation::EncryptChained:
          quarnel::encrypt_blocks_chained(s, p, blocks, chain);
          break;
        case Operation::DecryptPlain:
          quarnel::decrypt_blocks_plain(s, p, blocks);
          break;
        case Operation::DecryptChained:
          quarnel::decrypt_blocks_chained(s, p, blocks, chain);
          break;
      }
    }
    CalculateCRC(crc_out, p, static_cast<std::int32_t>(len));
    p += len;
    n -= len;
  }
}

// Also the file operations' batches: records whose data lies apart in one
// large buffer, taken as one call over their concatenation would be. With
// more than one thread, the jobs of `FileWork` (the file's reads and writes)
// run on them beside the cipher; with one, they run first, in order.
void TQuarnel::CipherRanges(bool Encrypt, quarnel::CipherRange* range_list, std::size_t count,
                            const quarnel::Beside* FileWork) {
  const std::span<quarnel::CipherRange> ranges(range_list, count);
  const Operation op = operation(Encrypt, FCBCMode);
  auto cipher_range = [this, op](std::uint8_t* p, std::size_t n, TCipherBlock& chain, std::uint32_t& crc_in,
                                 std::uint32_t& crc_out) {
    CipherOneRange(static_cast<int>(op), p, n, chain, crc_in, crc_out);
  };
  std::uint32_t& crc_in = Encrypt ? FCRCPlain : FCRCEncrypted;
  std::uint32_t& crc_out = Encrypt ? FCRCEncrypted : FCRCPlain;
  std::size_t total = 0;
  for (const quarnel::CipherRange& r : ranges) total += r.length;
  auto in_turn = [&] {
    for (quarnel::CipherRange& r : ranges) cipher_range(r.data, r.length, Chain(), crc_in, crc_out);
  };
  // A file operation goes no faster than its output is written. While the
  // writer is behind, the cipher can spare a thread: the writer then has a
  // processor to itself instead of sharing one with the cipher. While the
  // cipher is behind, it takes every thread.
  const std::size_t most_extra = FileWork != nullptr && FileWork->writer_behind && FThreadCount >= 2
                                     ? static_cast<std::size_t>(FThreadCount - 2)
                                     : static_cast<std::size_t>(-1);
  if (!ranges.empty() && Spreads(Encrypt, total)) {
    cipher_ranges(Workers(), cipher_range, op, ranges, Chain(), crc_in, crc_out, FileWork, most_extra);
  } else if (FileWork != nullptr && FileWork->count > 0 && FThreadCount > 1) {
    // The cipher is one job (a chained encryption is one chain), taken
    // first; the file work spreads over the other threads.
    BesideErrors errors(FileWork->count);
    Workers().run(
        FileWork->count + 1,
        [&](std::size_t i) {
          if (i == 0) {
            in_turn();
          } else {
            errors.run(*FileWork, i - 1);
          }
        },
        most_extra);
    errors.record();
  } else {
    if (FileWork != nullptr)
      for (std::size_t i = 0; i < FileWork->count; ++i) FileWork->job(i);
    in_turn();
  }
}

void TQuarnel::BlockInPlace(bool Encrypt, void* Cblock, std::int32_t blocklen) {
  if (!FFileMode) InitialiseCBCValue();
  if (blocklen <= 0) return;
  CipherInPlace(Encrypt, static_cast<std::uint8_t*>(Cblock), static_cast<std::size_t>(blocklen));
}

// Inside a running operation its chain, checksums and threads are the
// operation's, which may be using them at this moment on another thread.
void TQuarnel::CipherAside(bool Encrypt, std::uint8_t* p, std::size_t n) const {
  TCipherBlock chain{};
  std::uint32_t crc_in = quarnel::kChecksumSeed, crc_out = quarnel::kChecksumSeed;
  CipherOneRange(static_cast<int>(operation(Encrypt, FCBCMode)), p, n, chain, crc_in, crc_out);
}

void TQuarnel::EncryptBlock(void* Cblock, std::int32_t blocklen) {
  if (!FBusy) return BlockInPlace(true, Cblock, blocklen);
  if (blocklen > 0) CipherAside(true, static_cast<std::uint8_t*>(Cblock), static_cast<std::size_t>(blocklen));
}

void TQuarnel::DecryptBlock(void* Cblock, std::int32_t blocklen) {
  if (!FBusy) return BlockInPlace(false, Cblock, blocklen);
  if (blocklen > 0)
    CipherAside(false, static_cast<std::uint8_t*>(Cblock), static_cast<std::size_t>(blocklen));
}
