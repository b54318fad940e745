// DecryptFile and the stream and memory forms: a container back into its
// plain bytes; OriginalFileName: the name a container records, without the key.
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "component/cipher_range.h"
#include "component/file_operation.h"
#include "component/operation_support.h"
#include "component/operations.h"
#include "component/record_reader.h"
#include "container/checked_source.h"
#include "container/file_stream.h"
#include "container/layout.h"
#include "container/output_file.h"
#include "container/reader.h"
#include "container/restored_name.h"
#include "platform/file_services.h"
#include "platform/system_error.h"

namespace pf = quarnel::platform;
using namespace quarnel::container;
using namespace quarnel::component;

namespace {

// A size as a 32-bit field holds it: its low 32 bits.
std::int32_t low32(std::int64_t n) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
}

bool leaves_output(std::int32_t r) {
  return r == quarnel::Ok || r == quarnel::PlainChecksumMismatch || r == quarnel::CipherChecksumMismatch;
}

// A caller's source whose read failed: the input could not be read, whatever
// the missing bytes made of the container. Only the checksum rules keep
// their own result (a checksum that cannot be read in full differs), since
// the plain bytes are out by then.
std::int32_t unless_read_failed(const CheckedSource& in, std::int32_t r) {
  return in.failed() && !leaves_output(r) ? quarnel::CannotOpenInput : r;
}

}  // namespace

std::int32_t TQuarnel::DecryptFile(const std::string& infile, const std::string& outfile) {
  const FileOperation operation(*this);
  if (!operation) return quarnel::Busy;
  return Operations::DecryptContainerFile(*this, infile, outfile, nullptr);
}

std::int32_t TQuarnel::SalvageFile(const std::string& infile, const std::string& outfile,
                                   quarnel::SalvageOutcome& outcome) {
  outcome = {};
  const FileOperation operation(*this);
  if (!operation) return quarnel::Busy;
  return Operations::DecryptContainerFile(*this, infile, outfile, &outcome);
}

std::int32_t TQuarnel::DecryptStreamToFile(quarnel::ByteSource& in, const std::string& outfile) {
  const FileOperation operation(*this);
  if (!operation) return quarnel::Busy;
  CheckedSource checked(in);
  FEncryptedFileSize = in.Size() >= 0 ? low32(in.Size()) : 0;
  FBytesIn = 0;
  if (const auto r = Operations::ReadHeader(*this, checked); r != quarnel::Ok)
    return unless_read_failed(checked, r);
  // The same-file guard looks at the input's own file, if it has one.
  FinHandle = in.Handle();
  const std::string& stored = Operations::added(*this).FStoredName;
  const std::int32_t r = Operations::DecryptInto(
      *this, checked, outfile.empty() ? restored_name_beside("", stored) : outfile, outfile.empty(), nullptr);
  FinHandle = pf::kInvalidHandle;  // not ours to close
  if (in.Size() < 0 && r != quarnel::CannotCreateOutput) FEncryptedFileSize = low32(checked.read());
  return unless_read_failed(checked, r);
}

std::int32_t TQuarnel::DecryptStream(quarnel::ByteSource& in, quarnel::ByteSink& out) {
  const FileOperation operation(*this);
  if (!operation) return quarnel::Busy;
  CheckedSource checked(in);
  FEncryptedFileSize = in.Size() >= 0 ? low32(in.Size()) : 0;
  FBytesIn = 0;
  if (const auto r = Operations::ReadHeader(*this, checked); r != quarnel::Ok)
    return unless_read_failed(checked, r);
  const std::int32_t r = Operations::ReadRecords(*this, checked, out);
  if (in.Size() < 0) FEncryptedFileSize = low32(checked.read());
  return unless_read_failed(checked, r);
}

std::int32_t TQuarnel::DecryptBytes(const void* data, std::size_t size, std::vector<std::uint8_t>& plain) {
  if (Busy()) return quarnel::Busy;  // and leaves the caller's vector alone
  plain.clear();
  quarnel::MemorySource in(data, size);
  quarnel::MemorySink out(plain);
  const std::int32_t r = DecryptStream(in, out);
  if (!leaves_output(r)) plain.clear();
  return r;
}

namespace quarnel::component {

std::int32_t Operations::DecryptContainerFile(TQuarnel& q, const std::string& infile,
                                              const std::string& outfile, SalvageOutcome* past) {
  q.FinHandle = pf::open_for_reading(infile);
  if (q.FinHandle == pf::kInvalidHandle) return quarnel::CannotOpenInput;
  // The container's time, read as it was opened, for the outputs it leaves:
  // a regular file's only, as a pipe's or a device's tells nothing of its data.
  const bool regular = pf::positioned(q.FinHandle);
  AddedState& x = added(q);
  pf::FileState container;
  const bool timed = x.FKeepModificationTime && regular && pf::file_state(q.FinHandle, container);
  const std::int64_t size = timed ? container.size : pf::size(q.FinHandle);
  q.FEncryptedFileSize = low32(size);
  q.FBytesIn = 0;

  FileSource in(q.FinHandle, size, regular);
  if (const auto r = ReadHeader(q, in); r != quarnel::Ok) return r;
  // A salvage keeps what it can whatever the Salvage property says.
  const bool salvage = x.FSalvage;
  if (past != nullptr) x.FSalvage = true;
  // A restore name taken from the container follows no link.
  const std::int32_t r =
      DecryptInto(q, in, outfile.empty() ? restored_name_beside(infile, x.FStoredName) : outfile,
                  outfile.empty(), timed ? &container.modified : nullptr, past);
  if (past != nullptr) x.FSalvage = salvage;
  return r;
}

// Signature, key check, then the fields up to the buffer size, which must
// pass its test before any output exists.
std::int32_t Operations::ReadHeader(TQuarnel& q, ByteSource& in) {
  AddedState& x = added(q);
  x.FStoredName.clear();
  x.FRecordedName.clear();
  x.FMatchedKeyForm = quarnel::KeyForm::None;
  // One 8-byte work area for the signature and the key check. The key check
  // decrypts in memory mode, so it is the same in either mode. A key check
  // cut short is a mismatch, but its area is still decrypted: the bytes that
  // were read over the signature that is still there.
  std::array<std::uint8_t, 8> area{};
  if (in.Read(area.data(), 8) != 8 || area != kSignature) return quarnel::NotAContainer;
  const std::int32_t got = in.Read(area.data(), 8);
  const std::array<std::uint8_t, 8> check = area;
  BlockInPlace(q, false, area.data(), 8);
  if (got != 8) return quarnel::WrongKey;
  // The key as set, else the second form of a text key.
  if (area == kSignature)
    x.FMatchedKeyForm = quarnel::KeyForm::Key;
  else if (SecondFormOpens(q, check.data()))
    x.FMatchedKeyForm = quarnel::KeyForm::Second;
  else
    return quarnel::WrongKey;

  Header h;
  if (const auto r = read_header_fields(in, h); r != quarnel::Ok) return r;
  q.FCBCMode = h.chained;
  q.FEncryptionDate = h.encryption_date;
  q.FBytesIn = kCountedHeaderLength + h.name.length;
  q.FPlainFileSize = h.plain_size;
  q.FFileAttrs = h.attributes;
  x.FStoredName = h.name.text();
  x.FRecordedName.assign(h.name.bytes.data(), static_cast<std::size_t>(h.name.length));
  if (!buffer_size_acceptable(h.buffer_size)) return quarnel::BadBufferSize;
  q.FBufferSize = h.buffer_size;
  return quarnel::Ok;
}

// The placement of a named output: created only after the header passed,
// named only when the data is whole; damaged data is kept beside. Whatever
// is kept takes `input_time` after its last write, before it goes to the
// device or waits for the pass.
std::int32_t Operations::DecryptInto(TQuarnel& q, ByteSource& in, const std::string& target, bool derived,
                                     const pf::FileTime* input_time, SalvageOutcome* past) {
  const AddedState& x = added(q);
  OutputFile out(q.FoutHandle);
  out.accept_any_modes(x.FAcceptFileSystemModes);
  if (const auto r = out.create(target, q.FinHandle, x.FReplaceExisting, x.FFollowOutputLinks && !derived);
      r != quarnel::Ok)
    return r;
  // The count leaves out the buffer size field.
  const std::int64_t records_at = std::int64_t{q.FBytesIn} + 4;
  FileSink sink(q.FoutHandle, pf::positioned(q.FoutHandle));
  const std::int32_t r = ReadRecords(q, in, sink);
  const bool salvaged = x.FSalvage && (r == quarnel::ChunkLengthOutOfRange || r == quarnel::RecordCutShort);
  if (!leaves_output(r) && !salvaged) return r;
  if (past != nullptr) {
    past->Salvaged = q.FBytesOut;
    if (salvaged) {
      // The count leaves out each record's length field but the first.
      past->DamageAt = std::int64_t{static_cast<std::uint32_t>(q.FBytesIn)} + 4;
      SalvagePast(q, *past, records_at);
    }
  }
  if (input_time != nullptr) out.keep_modification_time(*input_time);
  return PlaceDecrypted(q, out, target, r);
}

std::int32_t Operations::PlaceDecrypted(TQuarnel& q, OutputFile& out, const std::string& target,
                                        std::int32_t result) {
  AddedState& x = added(q);
  q.FFileMode = false;
  if (result == quarnel::Ok && LeaveWaiting(q, out, target, q.FFileAttrs)) {
    x.FOutputFileName = target;
    return result;
  }
  if (!out.finish() || !out.apply_attributes(q.FFileAttrs)) return quarnel::CannotCreateOutput;
  if (result == quarnel::Ok) {
    if (const auto r = out.place(); r != quarnel::Ok) return r;
    x.FOutputFileName = target;
  } else {
    // Damaged data stays for the caller to judge, but never in place of a
    // file that already had the output name, nor under the name an output
    // waiting for its pass is to take (which would replace it, or be
    // refused, there).
    x.FOutputFileName =
        out.keep_without_replacing(x.FWaiting ? x.FWaiting->targets() : std::vector<std::string>{});
  }
  return result;
}

// The records, then both checksum rules; a checksum field that cannot be
// read in full differs.
std::int32_t Operations::ReadRecords(TQuarnel& q, ByteSource& in, ByteSink& out) {
  AddedState& x = added(q);
  q.FFileMode = true;
  q.InitialiseCBCValue();
  q.FBytesOut = 0;
  OneBatchOnOneThread one_thread(x.FThreadCount, q.FPlainFileSize, q.FBufferSize);
  RecordReader records(in, q.FBufferSize, x.FThreadCount);
  if (!records.allocated()) return quarnel::OutOfMemory;
  records.stop_on(x.FStopRequested);
  // Container bytes taken by the records deciphered so far, for the
  // positions set record by record: what FBytesIn will be once they are written.
  std::int32_t deciphered = q.FBytesIn;
  const bool each_chunk = StepsEachChunk(q);
  TByteProgress* const bytes = added_or_defaults(q).FByteProgress;
  const auto failure = records.read_records(
      out, q.FPlainFileSize, q.FBytesOut,
      [&q, each_chunk, &deciphered](CipherRange* ranges, std::size_t count, const Beside* beside) {
        if (!each_chunk) {
          CipherRanges(q, false, ranges, count, beside);
          return;
        }
        // One thread runs the reads and writes first in any case.
        if (beside != nullptr) CipherRanges(q, false, ranges, 0, beside);
        for (std::size_t i = 0; i < count; ++i) {
          CipherRanges(q, false, ranges + i, 1);
          deciphered = wrap_add(deciphered, 4 + static_cast<std::int64_t>(ranges[i].length));
          ProgressStep(q, deciphered);
        }
      },
      [&q, each_chunk, bytes](std::int32_t padded, std::int32_t written) {
        q.FBytesIn = wrap_add(q.FBytesIn, 4 + std::int64_t{padded});
        q.FBytesOut = wrap_add(q.FBytesOut, written);
        if (!each_chunk) ProgressStep(q, q.FBytesIn);
        // The plain bytes written: a wrapping 32-bit count, read unsigned.
        if (bytes != nullptr) bytes->PlainBytes(static_cast<std::uint32_t>(q.FBytesOut), q.FPlainFileSize);
      });
  if (failure != quarnel::Ok) return failure;

  std::int32_t result = quarnel::Ok;
  std::int32_t stored;
  if (!records.read_le32(stored) || static_cast<std::uint32_t>(stored) != q.FCRCPlain)
    result = quarnel::PlainChecksumMismatch;
  if (!records.read_le32(stored) || static_cast<std::uint32_t>(stored) != q.FCRCEncrypted)
    result = quarnel::CipherChecksumMismatch;
  if (q.FProgressBar != nullptr) q.FProgressBar->Position(100);
  if (bytes != nullptr) bytes->PlainBytes(static_cast<std::uint32_t>(q.FBytesOut), q.FPlainFileSize);
  q.FFileMode = false;
  return result;
}

}  // namespace quarnel::component

std::string TQuarnel::OriginalFileName(const std::string& infile) {
  if (!Operations::Enter(*this)) return {};
  ScopeExit leave([this] { Operations::Leave(*this); });
  const pf::FileHandle handle = pf::open_for_reading(infile);
  if (handle == pf::kInvalidHandle) return {};
  ScopeExit close_input([handle] { pf::close(handle); });
  FileSource in(handle);
  if (!read_signature(in)) return {};
  std::uint8_t skipped[11];  // key check and mode tag; no key is needed
  std::uint8_t date[8];
  if (!read_exact(in, skipped, 11) || !read_exact(in, date, 8)) return {};
  FEncryptionDate = quarnel::base::load_double_le(date);
  // A file that ends inside the name gives the part of it that is there.
  NameArea name;
  std::int32_t n;
  if (!read_le32(in, n) || n < 0 || n > kMaxNameLength) return {};
  name.length = std::max(in.Read(name.bytes.data(), n), std::int32_t{0});
  name.bytes[static_cast<std::size_t>(name.length)] = '\0';
  return name.text();
}
