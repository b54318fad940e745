// RekeyFile: a container deciphered under its old key and enciphered again
// under the component's, record by record through memory.
#include <quarnel/quarnel.h>
#include <quarnel/result.h>
#include <quarnel/wipe.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "component/file_operation.h"
#include "component/gathering_sink.h"
#include "component/operations.h"
#include "component/plain_ring.h"
#include "container/file_stream.h"
#include "container/output_file.h"
#include "platform/file_services.h"
#include "platform/system_error.h"

namespace pf = quarnel::platform;
using namespace quarnel::container;
using namespace quarnel::component;

namespace {

// Between the two: enough plain bytes for a few batches of the largest
// chunks, so that neither side waits on the other's every call.
constexpr std::size_t kRingSize = std::size_t{16} << 20;

// The 56 bytes that key the cipher for the form of the old key that opened
// its container, against the component's.
bool keys_alike(const TQuarnel& from, const AddedState& f, const quarnel::cipher::TQuarnelKey& to) {
  quarnel::cipher::TQuarnelKey old = f.FMatchedKeyForm == quarnel::KeyForm::Second
                                         ? quarnel::cipher::fill_key(f.FSecondKey)
                                         : Operations::key_bytes(from);
  const bool alike = old.b == to.b;
  quarnel::wipe(old.b.data(), old.b.size());
  return alike;
}

}  // namespace

std::int32_t TQuarnel::RekeyFile(const std::string& infile, const std::string& outfile,
                                 const std::string& old_key, std::int32_t options) {
  const FileOperation operation(*this);
  if (!operation) return quarnel::Busy;
  // The mode and buffer size are the old container's for this call alone.
  struct Kept {
    TQuarnel& q;
    const bool chained = q.FCBCMode;
    const std::int32_t buffer_size = q.FBufferSize;
    ~Kept() {
      q.FCBCMode = chained;
      q.FBufferSize = buffer_size;
    }
  } kept{*this};
  AddedState& x = Operations::added(*this);

  // The old key's component reads and deciphers the old container.
  TQuarnel from;
  from.ThreadCount(x.FThreadCount);
  if ((options & quarnel::RekeyOldKeyBytes) != 0) {
    from.Key(old_key);
  } else {
    from.KeyFromText(old_key);
  }
  const FileOperation reading(from);
  from.FinHandle = pf::open_for_reading(infile);
  if (from.FinHandle == pf::kInvalidHandle) return quarnel::CannotOpenInput;
  pf::FileState before;
  if (!pf::file_state(from.FinHandle, before)) return quarnel::CannotOpenInput;
  const bool regular = pf::positioned(from.FinHandle);
  FileSource in(from.FinHandle, before.size, regular);
  const std::int32_t header = Operations::ReadHeader(from, in);
  AddedState& f = Operations::added(from);
  x.FStoredName = f.FStoredName;
  x.FMatchedKeyForm = f.FMatchedKeyForm;
  FEncryptionDate = from.FEncryptionDate;
  FPlainFileSize = from.FPlainFileSize;
  if (header != quarnel::Ok) return header;
  if (keys_alike(from, f, Operations::key_bytes(*this))) return quarnel::SameKey;

  if ((options & quarnel::RekeyNewMode) == 0) FCBCMode = from.FCBCMode;
  if ((options & quarnel::RekeyNewBufferSize) == 0) FBufferSize = from.FBufferSize;
  const TDateTime old_date = from.FEncryptionDate;
  const TDateTime* date = (options & quarnel::RekeyNewDate) != 0 ? nullptr : &old_date;
  if (const auto r = Operations::TakeInput(*this, f.FRecordedName, from.FPlainFileSize, from.FFileAttrs);
      r != quarnel::Ok)
    return r;

  // The new container's file exists before any record is read.
  OutputFile out(FoutHandle);
  out.allow_in_place((options & quarnel::RekeyReadOnlyToo) != 0);
  out.accept_any_modes(x.FAcceptFileSystemModes);
  const bool itself = pf::same_file(from.FinHandle, outfile);
  if (const auto r = out.create(outfile, from.FinHandle, x.FReplaceExisting || itself, x.FFollowOutputLinks);
      r != quarnel::Ok)
    return r;
  out.keep_bits_and_owner_of(from.FinHandle);
  // The new container, whole on disk, takes its name once the old one is
  // closed (Windows replaces no file that is open), or waits for the pass.
  const auto placed = [&]() -> std::int32_t {
    if (x.FKeepModificationTime && regular) out.keep_modification_time(before.modified);
    pf::close(from.FinHandle);
    from.FinHandle = pf::kInvalidHandle;
    FFileMode = false;
    if (!Operations::LeaveWaiting(*this, out, outfile, std::nullopt)) {
      if (!out.finish()) return quarnel::CannotCreateOutput;
      if (const auto r = out.place(); r != quarnel::Ok) return r;
    }
    x.FOutputFileName = outfile;
    return quarnel::Ok;
  };

  const std::int64_t records_at = std::int64_t{from.FBytesIn} + 4;  // past the buffer size field
  x.FRekeyedInPlace = !x.FRekeyThroughRing && regular &&
                      Operations::RecordsRekeyInPlace(from, *this, from.FinHandle, records_at, before.size);
  if (x.FRekeyedInPlace) {
    FileSink sink(FoutHandle, pf::positioned(FoutHandle));
    GatheringSink gathered(sink);
    std::int32_t r = Operations::AllocateBuffer(*this) ? quarnel::Ok : quarnel::OutOfMemory;
    if (r == quarnel::Ok) r = Operations::WriteHeader(*this, gathered, f.FRecordedName, date);
    // The old container's failure comes first, as the general way tells it.
    if (r == quarnel::Ok)
      r = Operations::RekeyRecordsInPlace(from, *this, from.FinHandle, records_at, gathered);
    if (r == quarnel::Ok && FBytesIn != FPlainFileSize) r = quarnel::CannotOpenInput;
    if (r == quarnel::Ok) r = Operations::WriteTrailer(*this, gathered);
    FFileMode = false;
    if (r == quarnel::Ok && !gathered.Flush()) r = quarnel::CannotCreateOutput;
    pf::FileState after;
    if (r == quarnel::Ok && !(pf::file_state(from.FinHandle, after) && after == before))
      r = quarnel::CannotOpenInput;
    x.FMatchedKeyForm = f.FMatchedKeyForm;
    if (r != quarnel::Ok) return r;
    return placed();
  }

  PlainRing ring(kRingSize);
  if (!ring.allocated()) return quarnel::OutOfMemory;
  std::int32_t deciphered = quarnel::Ok;
  std::int32_t read_error = 0;
  std::thread decryption;
  try {
    decryption = std::thread([&] {
      read_error = pf::system_error_of([&] { deciphered = Operations::ReadRecords(from, in, ring); });
      ring.writer_done();
    });
  } catch (const std::system_error&) {
    return quarnel::OutOfMemory;
  }
  struct JoinedOnEveryPath {
    PlainRing& ring;
    std::thread& decryption;
    ~JoinedOnEveryPath() {
      ring.reader_gone();
      if (decryption.joinable()) decryption.join();
    }
  } joined{ring, decryption};
  // The old container was read to its end, held every byte the new one
  // has and passed its checksums, and did not change meanwhile.
  bool old_sound = false;
  const auto old_container_sound = [&] {
    const bool nothing_more = ring.nothing_more();
    decryption.join();
    pf::FileState after;
    old_sound = deciphered == quarnel::Ok && nothing_more && pf::file_state(from.FinHandle, after) &&
                (!regular || after == before);
    return old_sound;
  };

  FileSink sink(FoutHandle, pf::positioned(FoutHandle));
  GatheringSink gathered(sink);
  std::int32_t r = Operations::WriteContainer(*this, ring, gathered, f.FRecordedName, date);
  if (r == quarnel::Ok && !gathered.Flush()) r = quarnel::CannotCreateOutput;
  if (r == quarnel::Ok && !old_container_sound()) r = quarnel::CannotOpenInput;
  ring.reader_gone();
  if (decryption.joinable()) decryption.join();
  x.FMatchedKeyForm = f.FMatchedKeyForm;

  // A decryption that failed on its own tells why; one that failed because
  // the encryption had ended tells nothing more than the encryption did.
  if (deciphered != quarnel::Ok && !ring.refused_a_write()) {
    pf::clear_system_error();
    pf::record_system_error(read_error);
    return deciphered;
  }
  if (r != quarnel::Ok) return r;
  if (!old_sound) return quarnel::CannotOpenInput;  // it changed while it was read

  return placed();
}
