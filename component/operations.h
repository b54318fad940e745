// The component's own helpers: everything its operations share that is not
// one of the private operations its design declares. They reach the
// component's fields as its friend, so none of them is a member of the
// public class, and none is exported.
#pragma once

#include <quarnel/quarnel.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "base/file_time.h"
#include "cipher/block_core.h"
#include "cipher/key_schedule.h"
#include "component/added_state.h"
#include "component/cipher_range.h"
#include "platform/file_services.h"

namespace quarnel::container {
class OutputFile;
}  // namespace quarnel::container

namespace quarnel::component {

// cipher::CipherState, cipher::TQuarnelKey and cipher::TCipherBlock are arrays of bytes and words
// that may live in any suitably aligned storage of their size.
static_assert(alignof(cipher::CipherState) <= alignof(std::uint32_t));
static_assert(alignof(cipher::TQuarnelKey) <= alignof(std::uint32_t));
static_assert(alignof(cipher::TCipherBlock) <= alignof(std::uint32_t));

class Operations {
 public:
  // The state beyond the described fields, made and published on first
  // use: of two threads making it at once, one's is kept, the other's
  // dropped, and both go on with the one kept.
  static AddedState& added(TQuarnel& q) {
    AddedState* now = q.FAdded.load(std::memory_order_acquire);
    if (now != nullptr) return *now;
    auto made = std::make_unique<AddedState>();
    if (q.FAdded.compare_exchange_strong(now, made.get(), std::memory_order_acq_rel,
                                         std::memory_order_acquire))
      return *made.release();
    return *now;
  }
  // The same state for reading; its defaults while none is made.
  static const AddedState& added_or_defaults(const TQuarnel& q) {
    const AddedState* now = q.FAdded.load(std::memory_order_acquire);
    return now != nullptr ? *now : AddedState::defaults();
  }

  // The fields held as storage, through their own types.
  static cipher::CipherState& boxes(TQuarnel& q) {
    static_assert(sizeof(q.FBoxes) == sizeof(cipher::CipherState) &&
                  sizeof(q.FKey) == sizeof(cipher::TQuarnelKey) &&
                  sizeof(q.FCBCVal) == sizeof(cipher::TCipherBlock));
    return *std::launder(reinterpret_cast<cipher::CipherState*>(q.FBoxes));
  }
  static const cipher::CipherState& boxes(const TQuarnel& q) {
    return *std::launder(reinterpret_cast<const cipher::CipherState*>(q.FBoxes));
  }
  static cipher::TQuarnelKey& key_bytes(TQuarnel& q) {
    return *std::launder(reinterpret_cast<cipher::TQuarnelKey*>(q.FKey));
  }
  static const cipher::TQuarnelKey& key_bytes(const TQuarnel& q) {
    return *std::launder(reinterpret_cast<const cipher::TQuarnelKey*>(q.FKey));
  }
  static cipher::TCipherBlock& chain(TQuarnel& q) {
    return *std::launder(reinterpret_cast<cipher::TCipherBlock*>(q.FCBCVal));
  }
  static const cipher::TCipherBlock& chain(const TQuarnel& q) {
    return *std::launder(reinterpret_cast<const cipher::TCipherBlock*>(q.FCBCVal));
  }

  // The start and the end of every operation: Enter is false when one is
  // running already; Leave applies the property writes made meanwhile.
  static bool Enter(TQuarnel& q);
  static void Leave(TQuarnel& q);
  static void SetThreadCount(TQuarnel& q, std::int32_t value);
  // Both forms of a key text (KeyFromText): the key bytes as SetKey takes
  // them, and the second form kept beside, "" for none.
  static void SetKeyForms(TQuarnel& q, const std::string& key, const std::string& second);
  // A key check that does not match the key: whether the second form
  // matches it, and then the cipher holds that form's state until the
  // operation ends (Leave keys it back).
  static bool SecondFormOpens(TQuarnel& q, const std::uint8_t* check);

  // The buffer operations themselves, also inside the file operations.
  static void BlockInPlace(TQuarnel& q, bool Encrypt, void* Cblock, std::int32_t blocklen);
  // A buffer operation called from inside a running operation: memory mode,
  // one thread, a chain and checksums of its own.
  static void CipherAside(const TQuarnel& q, bool Encrypt, std::uint8_t* p, std::size_t n);
  // Both buffer operations after the chain restart: the checksum over the
  // input, the cipher, the checksum over the output, on the calling thread
  // or spread over the workers.
  static void CipherInPlace(TQuarnel& q, bool Encrypt, std::uint8_t* p, std::size_t n,
                            const Beside* FileWork = nullptr);
  // Ranges of whole blocks (the last may end in a tail), each in place, as
  // one call over all of them in order would: one chain, one pair of
  // checksums.
  static void CipherRanges(TQuarnel& q, bool Encrypt, CipherRange* ranges, std::size_t count,
                           const Beside* FileWork = nullptr);
  // One range of `n` bytes on the calling thread, with the given chain
  // and checksums.
  static void CipherOneRange(const TQuarnel& q, cipher::BlockOperation op, std::uint8_t* p, std::size_t n,
                             cipher::TCipherBlock& chain, std::uint32_t& crc_in, std::uint32_t& crc_out);
  // Whether a call of n bytes is split over the worker threads.
  static bool Spreads(const TQuarnel& q, bool Encrypt, std::size_t n);
  static platform::WorkerPool& Workers(TQuarnel& q);  // started on first use

  // The file operations' shared steps.
  static bool AllocateBuffer(TQuarnel& q);
  // The position for `BytesIn` bytes consumed.
  static void ProgressStep(TQuarnel& q, std::int64_t BytesIn);
  // With one thread and a bar, each chunk is enciphered on its own and its
  // position set at once; otherwise the positions of a batch follow its write.
  static bool StepsEachChunk(const TQuarnel& q) {
    return q.FProgressBar != nullptr && added_or_defaults(q).FThreadCount == 1;
  }
  static void EndFileOperation(TQuarnel& q);

  // Writing a container: the header, the records in batches, the trailer.
  static std::int32_t WriteContainer(TQuarnel& q, ByteSource& in, ByteSink& out, const std::string& name,
                                     const TDateTime* date);
  static std::int32_t WriteHeader(TQuarnel& q, ByteSink& out, const std::string& name, const TDateTime* date);
  static std::int32_t WriteRecords(TQuarnel& q, ByteSource& in, ByteSink& out);
  static std::int32_t WriteTrailer(TQuarnel& q, ByteSink& out);
  // The fields an encryption records, with the checks of the format's limits.
  static std::int32_t TakeInput(TQuarnel& q, const std::string& name, std::int64_t size,
                                std::int32_t attributes);
  // `input_time`: the time the output takes (KeepModificationTime), null for none.
  static std::int32_t EncryptInto(TQuarnel& q, ByteSource& in, const std::string& name,
                                  const std::string& outfile, const TDateTime* date,
                                  const std::function<bool()>& input_unchanged,
                                  const base::FileTime* input_time);
  // Reading a container: the header up to the buffer size, then the
  // records and the trailer.
  static std::int32_t ReadHeader(TQuarnel& q, ByteSource& in);
  static std::int32_t ReadRecords(TQuarnel& q, ByteSource& in, ByteSink& out);
  // Rekeying a plain-mode container whose records keep their places (the
  // same buffer size, this writer's chunk lengths, nothing after the
  // checksums): whether the records of `from`'s container, open at `in`
  // (positioned) from `records_at`, can be enciphered again in place.
  static bool RecordsRekeyInPlace(const TQuarnel& from, const TQuarnel& to, platform::FileHandle in,
                                  std::int64_t records_at, std::int64_t file_size);
  // Then, after `to`'s header: each batch of records read, each chunk
  // deciphered under `from`'s key and enciphered under `to`'s, the batch
  // written to `out`; `to`'s counts and checksums as WriteRecords leaves
  // them. Ok, or the old container's failure (its checksums too), Stopped,
  // CannotCreateOutput.
  static std::int32_t RekeyRecordsInPlace(TQuarnel& from, TQuarnel& to, platform::FileHandle in,
                                          std::int64_t records_at, ByteSink& out);
  // `derived`: the name comes from the container, and so follows no link.
  // `past`: SalvageFile's outcome, for a salvage that goes on past a bad
  // record; null for the other decryptions.
  static std::int32_t DecryptInto(TQuarnel& q, ByteSource& in, const std::string& target, bool derived,
                                  const base::FileTime* input_time, SalvageOutcome* past = nullptr);
  // DecryptFile and SalvageFile (`past` its outcome, else null) once the
  // operation has begun: the container file opened, its size and time
  // taken, its header read and its records decrypted into `outfile`, or,
  // when that is "", beside the container under the stored name.
  static std::int32_t DecryptContainerFile(TQuarnel& q, const std::string& infile, const std::string& outfile,
                                           SalvageOutcome* past);
  // The records from the first bad one on, from the container at FinHandle
  // into the output at FoutHandle; `records_at` is where the records start.
  static void SalvagePast(TQuarnel& q, SalvageOutcome& outcome, std::int64_t records_at);
  static std::int32_t PlaceDecrypted(TQuarnel& q, container::OutputFile& out, const std::string& target,
                                     std::int32_t result);
  // With DeferPlacement, a finished output is handed to the waiting ones
  // (true); otherwise, or for a device, false and the caller places it.
  static bool LeaveWaiting(TQuarnel& q, container::OutputFile& out, const std::string& name,
                           std::optional<std::int32_t> attributes);
};

}  // namespace quarnel::component
