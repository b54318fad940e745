// DecryptFile and the stream and memory forms: a container back into its
// plain bytes; OriginalFileName: the name a container records, without the key.
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cipher/bytes.h"
#include "component/cipher_range.h"
#include "component/file_operation.h"
#include "component/operation_support.h"
#include "component/record_reader.h"
#include "component/waiting_outputs.h"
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
  FinHandle = pf::open_for_reading(infile);
  if (FinHandle == pf::kInvalidHandle) return quarnel::CannotOpenInput;
  // The container's time, read as it was opened, for the outputs it leaves:
  // a regular file's only, as a pipe's or a device's tells nothing of its data.
  const bool regular = pf::positioned(FinHandle);
  pf::FileState container;
  const bool timed = FKeepModificationTime && regular && pf::file_state(FinHandle, container);
  const std::int64_t size = timed ? container.size : pf::size(FinHandle);
  FEncryptedFileSize = low32(size);
  FBytesIn = 0;

  FileSource in(FinHandle, size, regular);
  if (const auto r = ReadHeader(in); r != quarnel::Ok) return r;
  // A restore name taken from the container follows no link.
  return DecryptInto(in, outfile.empty() ? restored_name_beside(infile, FStoredName) : outfile,
                     outfile.empty(), timed ? &container.modified : nullptr);
}

std::int32_t TQuarnel::DecryptStreamToFile(quarnel::ByteSource& in, const std::string& outfile) {
  const FileOperation operation(*this);
  if (!operation) return quarnel::Busy;
  CheckedSource checked(in);
  FEncryptedFileSize = in.Size() >= 0 ? low32(in.Size()) : 0;
  FBytesIn = 0;
  if (const auto r = ReadHeader(checked); r != quarnel::Ok) return unless_read_failed(checked, r);
  // The same-file guard looks at the input's own file, if it has one.
  FinHandle = in.Handle();
  const std::int32_t r = DecryptInto(
      checked, outfile.empty() ? restored_name_beside("", FStoredName) : outfile, outfile.empty(), nullptr);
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
  if (const auto r = ReadHeader(checked); r != quarnel::Ok) return unless_read_failed(checked, r);
  const std::int32_t r = ReadRecords(checked, out);
  if (in.Size() < 0) FEncryptedFileSize = low32(checked.read());
  return unless_read_failed(checked, r);
}

std::int32_t TQuarnel::DecryptBytes(const void* data, std::size_t size, std::vector<std::uint8_t>& plain) {
  if (FBusy) return quarnel::Busy;  // and leaves the caller's vector alone
  plain.clear();
  quarnel::MemorySource in(data, size);
  quarnel::MemorySink out(plain);
  const std::int32_t r = DecryptStream(in, out);
  if (!leaves_output(r)) plain.clear();
  return r;
}

// Signature, key check, then the fields up to the buffer size, which must
// pass its test before any output exists.
std::int32_t TQuarnel::ReadHeader(quarnel::ByteSource& in) {
  FStoredName.clear();
  // One 8-byte work area for the signature and the key check. The key check
  // decrypts in memory mode, so it is the same in either mode. A key check
  // cut short is a mismatch, but its area is still decrypted: the bytes that
  // were read over the signature that is still there.
  std::array<std::uint8_t, 8> area{};
  if (in.Read(area.data(), 8) != 8 || area != kSignature) return quarnel::NotAContainer;
  const std::int32_t got = in.Read(area.data(), 8);
  BlockInPlace(false, area.data(), 8);
  if (got != 8 || area != kSignature) return quarnel::WrongKey;

  Header h;
  if (const auto r = read_header_fields(in, h); r != quarnel::Ok) return r;
  FCBCMode = h.chained;
  FEncryptionDate = h.encryption_date;
  FBytesIn = kCountedHeaderLength + h.name.length;
  FPlainFileSize = h.plain_size;
  FFileAttrs = h.attributes;
  FStoredName = h.name.text();
  if (!buffer_size_acceptable(h.buffer_size)) return quarnel::BadBufferSize;
  FBufferSize = h.buffer_size;
  return quarnel::Ok;
}

// The placement of a named output: created only after the header passed,
// named only when the data is whole; damaged data is kept beside. Whatever
// is kept takes `input_time` after its last write, before it goes to the
// device or waits for the pass.
std::int32_t TQuarnel::DecryptInto(quarnel::ByteSource& in, const std::string& target, bool derived,
                                   const pf::FileTime* input_time) {
  OutputFile out(FoutHandle);
  if (const auto r = out.create(target, FinHandle, FReplaceExisting, FFollowOutputLinks && !derived);
      r != quarnel::Ok)
    return r;
  FileSink sink(FoutHandle, pf::positioned(FoutHandle));
  const std::int32_t r = ReadRecords(in, sink);
  const bool salvaged = FSalvage && (r == quarnel::ChunkLengthOutOfRange || r == quarnel::RecordCutShort);
  if (!leaves_output(r) && !salvaged) return r;
  if (input_time != nullptr) out.keep_modification_time(*input_time);
  return PlaceDecrypted(out, target, r);
}

std::int32_t TQuarnel::PlaceDecrypted(OutputFile& out, const std::string& target, std::int32_t result) {
  FFileMode = false;
  if (result == quarnel::Ok && LeaveWaiting(out, target, FFileAttrs)) {
    FOutputFileName = target;
    return result;
  }
  if (!out.finish() || !out.apply_attributes(FFileAttrs)) return quarnel::CannotCreateOutput;
  if (result == quarnel::Ok) {
    if (const auto r = out.place(); r != quarnel::Ok) return r;
    FOutputFileName = target;
  } else {
    // Damaged data stays for the caller to judge, but never in place of a
    // file that already had the output name, nor under the name an output
    // waiting for its pass is to take (which would replace it, or be
    // refused, there).
    FOutputFileName = out.keep_without_replacing(FWaiting ? FWaiting->targets() : std::vector<std::string>{});
  }
  return result;
}

// The records, then both checksum rules; a checksum field that cannot be
// read in full differs.
std::int32_t TQuarnel::ReadRecords(quarnel::ByteSource& in, quarnel::ByteSink& out) {
  FFileMode = true;
  InitialiseCBCValue();
  FBytesOut = 0;
  OneBatchOnOneThread one_thread(FThreadCount, FPlainFileSize, FBufferSize);
  RecordReader records(in, FBufferSize, FThreadCount);
  if (!records.allocated()) return quarnel::OutOfMemory;
  // Container bytes taken by the records deciphered so far, for the
  // positions set record by record: what FBytesIn will be once they are written.
  std::int32_t deciphered = FBytesIn;
  const bool each_chunk = StepsEachChunk();
  const auto failure = records.read_records(
      out, FPlainFileSize, FBytesOut,
      [this, each_chunk, &deciphered](quarnel::CipherRange* ranges, std::size_t count,
                                      const quarnel::Beside* beside) {
        if (!each_chunk) {
          CipherRanges(false, ranges, count, beside);
          return;
        }
        // One thread runs the reads and writes first in any case.
        if (beside != nullptr) CipherRanges(false, ranges, 0, beside);
        for (std::size_t i = 0; i < count; ++i) {
          CipherRanges(false, ranges + i, 1);
          deciphered = wrap_add(deciphered, 4 + static_cast<std::int64_t>(ranges[i].length));
          ProgressStep(deciphered);
        }
      },
      [this, each_chunk](std::int32_t padded, std::int32_t written) {
        FBytesIn = wrap_add(FBytesIn, 4 + std::int64_t{padded});
        FBytesOut = wrap_add(FBytesOut, written);
        if (!each_chunk) ProgressStep(FBytesIn);
      });
  if (failure != quarnel::Ok) return failure;

  std::int32_t result = quarnel::Ok;
  std::int32_t stored;
  if (!records.read_le32(stored) || static_cast<std::uint32_t>(stored) != FCRCPlain)
    result = quarnel::PlainChecksumMismatch;
  if (!records.read_le32(stored) || static_cast<std::uint32_t>(stored) != FCRCEncrypted)
    result = quarnel::CipherChecksumMismatch;
  if (FProgressBar != nullptr) FProgressBar->Position(100);
  FFileMode = false;
  return result;
}

std::string TQuarnel::OriginalFileName(const std::string& infile) {
  if (!Enter()) return {};
  ScopeExit leave([this] { Leave(); });
  const pf::FileHandle handle = pf::open_for_reading(infile);
  if (handle == pf::kInvalidHandle) return {};
  ScopeExit close_input([handle] { pf::close(handle); });
  FileSource in(handle);
  if (!read_signature(in)) return {};
  std::uint8_t skipped[11];  // key check and mode tag; no key is needed
  std::uint8_t date[8];
  if (!read_exact(in, skipped, 11) || !read_exact(in, date, 8)) return {};
  FEncryptionDate = quarnel::load_double_le(date);
  // A file that ends inside the name gives the part of it that is there.
  NameArea name;
  std::int32_t n;
  if (!read_le32(in, n) || n < 0 || n > kMaxNameLength) return {};
  name.length = std::max(in.Read(name.bytes.data(), n), std::int32_t{0});
  name.bytes[static_cast<std::size_t>(name.length)] = '\0';
  return name.text();
}
