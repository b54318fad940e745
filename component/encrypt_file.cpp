// EncryptFile and the stream and memory forms: plain bytes into a container.
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>

#include "base/bytes.h"
#include "component/batch_writer.h"
#include "component/file_operation.h"
#include "component/gathering_sink.h"
#include "component/operation_support.h"
#include "component/operations.h"
#include "component/spool.h"
#include "container/checked_source.h"
#include "container/file_stream.h"
#include "container/layout.h"
#include "container/output_file.h"
#include "container/restored_name.h"
#include "container/writer.h"
#include "platform/file_services.h"
#include "platform/system_error.h"

namespace pf = quarnel::platform;
using namespace quarnel::container;
using namespace quarnel::component;

std::int32_t TQuarnel::EncryptFile(const std::string& infile, const std::string& outfile) {
  return EncryptFile(infile, outfile, infile);
}

std::int32_t TQuarnel::EncryptFile(const std::string& infile, const std::string& outfile,
                                   const std::string& name) {
  const FileOperation operation(*this);
  if (!operation) return quarnel::Busy;
  FinHandle = pf::open_for_reading(infile);
  if (FinHandle == pf::kInvalidHandle) return quarnel::CannotOpenInput;

  const AddedState& x = Operations::added(*this);
  pf::FileState before;
  if (!pf::file_state(FinHandle, before)) return quarnel::CannotOpenInput;
  const std::int64_t size = before.size;
  // The name is recorded in its stored form (see container/restored_name.h).
  const std::string stored_name = x.FRecordNamesInUtf8 ? name : stored_form(name);
  if (const auto r = Operations::TakeInput(*this, stored_name, size, pf::attributes(infile));
      r != quarnel::Ok)
    return r;
  // A file written meanwhile, even in place at its size: the container may
  // hold bytes the file never held at any one moment. A device's times move
  // with what others write to it, so there only the size counts.
  const bool regular = pf::positioned(FinHandle);
  FileSource in(FinHandle, size, regular);
  return Operations::EncryptInto(
      *this, in, stored_name, outfile, nullptr,
      [this, before, regular] {
        pf::FileState after;
        return pf::file_state(FinHandle, after) && (regular ? after == before : after.size == before.size);
      },
      x.FKeepModificationTime && regular ? &before.modified : nullptr);
}

namespace {

// A stream of unknown length (`size` -1) is read into the spool first, for
// the header needs its size before the data; `source` and `size` then
// describe the spool. `spool_failed` tells a spool that could not be made
// or written from an output that could not.
std::int32_t spool_if_unknown(quarnel::ByteSource& in, Spool& spool, quarnel::ByteSource*& source,
                              std::int64_t& size, bool& spool_failed, const std::atomic<bool>& stop) {
  if (size >= 0) return quarnel::Ok;
  if (const auto r = spool.take(in, stop); r != quarnel::Ok) {
    spool_failed = r == quarnel::CannotCreateOutput;
    return r;
  }
  source = &spool;
  size = spool.Size();
  return quarnel::Ok;
}

}  // namespace

std::int32_t TQuarnel::EncryptStream(quarnel::ByteSource& in, quarnel::ByteSink& out, const std::string& name,
                                     std::int64_t size, std::int32_t attributes, TDateTime date) {
  const FileOperation operation(*this);
  if (!operation) return quarnel::Busy;
  AddedState& x = Operations::added(*this);
  CheckedSource checked(in);
  Spool spool;
  quarnel::ByteSource* source = &checked;
  if (const auto r = spool_if_unknown(checked, spool, source, size, x.FSpoolFailed, x.FStopRequested);
      r != quarnel::Ok)
    return r;
  const std::string stored_name = x.FRecordNamesInUtf8 ? name : stored_form(name);
  if (const auto r = Operations::TakeInput(*this, stored_name, size, attributes); r != quarnel::Ok) return r;
  const std::int32_t r = Operations::WriteContainer(*this, *source, out, stored_name, &date);
  return checked.failed() ? quarnel::CannotOpenInput : r;
}

std::int32_t TQuarnel::EncryptStreamToFile(quarnel::ByteSource& in, const std::string& name,
                                           std::int64_t size, std::int32_t attributes, TDateTime date,
                                           const std::string& outfile) {
  const FileOperation operation(*this);
  if (!operation) return quarnel::Busy;
  AddedState& x = Operations::added(*this);
  if (size < 0 && pf::examine_output(outfile, x.FFollowOutputLinks).kind != pf::OutputTarget::Device) {
    // Before a whole stream goes into the spool: an output file that cannot
    // be made (its folder, its name, a file there) is refused at once.
    pf::FileHandle probe_handle = pf::kInvalidHandle;
    OutputFile probe(probe_handle);
    if (const auto r = probe.create(outfile, in.Handle(), x.FReplaceExisting, x.FFollowOutputLinks);
        r != quarnel::Ok)
      return r;
  }
  CheckedSource checked(in);
  Spool spool;
  quarnel::ByteSource* source = &checked;
  if (const auto r = spool_if_unknown(checked, spool, source, size, x.FSpoolFailed, x.FStopRequested);
      r != quarnel::Ok)
    return r;
  const std::string stored_name = x.FRecordNamesInUtf8 ? name : stored_form(name);
  if (const auto r = Operations::TakeInput(*this, stored_name, size, attributes); r != quarnel::Ok) return r;
  // The same-file guard looks at the input's own file, not at the spool.
  FinHandle = in.Handle();
  const std::int32_t r = Operations::EncryptInto(
      *this, *source, stored_name, outfile, &date, [] { return true; }, nullptr);
  FinHandle = pf::kInvalidHandle;  // not ours to close
  return checked.failed() ? quarnel::CannotOpenInput : r;
}

std::int32_t TQuarnel::EncryptBytes(const void* data, std::size_t size, std::vector<std::uint8_t>& container,
                                    const std::string& name, std::int32_t attributes, TDateTime date) {
  if (Busy()) return quarnel::Busy;  // and leaves the caller's vector alone
  container.clear();
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    AddedState& x = Operations::added(*this);
    x.FOutputFileName.clear();
    x.FSystemError = 0;
    x.FSpoolFailed = false;
    return quarnel::InputTooLarge;
  }
  quarnel::MemorySource in(data, size);
  quarnel::MemorySink out(container);
  const std::int32_t r = EncryptStream(in, out, name, static_cast<std::int64_t>(size), attributes, date);
  if (r != quarnel::Ok) container.clear();
  return r;
}

namespace quarnel::component {

// A container records the name in at most 256 bytes and the size in 31
// bits; what it cannot record is refused before anything is created.
std::int32_t Operations::TakeInput(TQuarnel& q, const std::string& name, std::int64_t size,
                                   std::int32_t attributes) {
  if (name.size() > static_cast<std::size_t>(kMaxNameLength)) return quarnel::NameTooLong;
  if (size > std::numeric_limits<std::int32_t>::max()) return quarnel::InputTooLarge;
  q.FFileAttrs = attributes;
  q.FPlainFileSize = static_cast<std::int32_t>(size);
  q.FBytesIn = 0;
  return quarnel::Ok;
}

// The placement of a named output: a temporary file beside it that takes
// its name only once the container is complete and `input_unchanged`. The
// input's time (the one the unchanged input still has) is set after the
// last write and before the output goes to the device or waits for the pass.
std::int32_t Operations::EncryptInto(TQuarnel& q, ByteSource& in, const std::string& name,
                                     const std::string& outfile, const TDateTime* date,
                                     const std::function<bool()>& input_unchanged,
                                     const pf::FileTime* input_time) {
  AddedState& x = added(q);
  OutputFile out(q.FoutHandle);
  out.accept_any_modes(x.FAcceptFileSystemModes);
  if (const auto r = out.create(outfile, q.FinHandle, x.FReplaceExisting, x.FFollowOutputLinks);
      r != quarnel::Ok)
    return r;
  FileSink sink(q.FoutHandle, pf::positioned(q.FoutHandle));
  GatheringSink gathered(sink);
  if (const auto r = WriteContainer(q, in, gathered, name, date); r != quarnel::Ok) return r;
  if (!gathered.Flush()) return quarnel::CannotCreateOutput;
  if (!input_unchanged()) return quarnel::CannotOpenInput;
  if (input_time != nullptr) out.keep_modification_time(*input_time);
  q.FFileMode = false;
  if (LeaveWaiting(q, out, outfile, std::nullopt)) {
    x.FOutputFileName = outfile;
    return quarnel::Ok;
  }
  if (!out.finish()) return quarnel::CannotCreateOutput;
  if (const auto r = out.place(); r != quarnel::Ok) return r;
  x.FOutputFileName = outfile;
  return quarnel::Ok;
}

// Header, records, trailer. `date` is the date to record, or null for now.
std::int32_t Operations::WriteContainer(TQuarnel& q, ByteSource& in, ByteSink& out, const std::string& name,
                                        const TDateTime* date) {
  if (!AllocateBuffer(q)) return quarnel::OutOfMemory;
  if (const auto r = WriteHeader(q, out, name, date); r != quarnel::Ok) return r;
  if (const auto r = WriteRecords(q, in, out); r != quarnel::Ok) return r;
  // Fewer bytes than recorded: the container would not describe the input.
  if (q.FBytesIn != q.FPlainFileSize) return quarnel::CannotOpenInput;
  if (const auto r = WriteTrailer(q, out); r != quarnel::Ok) return r;
  q.FFileMode = false;
  return quarnel::Ok;
}

std::int32_t Operations::WriteHeader(TQuarnel& q, ByteSink& out, const std::string& name,
                                     const TDateTime* date) {
  // The key check: the signature enciphered as one block in memory mode.
  Header h;
  std::memcpy(q.FBuffer.get(), kSignature.data(), 8);
  BlockInPlace(q, true, q.FBuffer.get(), 8);
  std::memcpy(h.key_check.data(), q.FBuffer.get(), 8);
  h.chained = q.FCBCMode;
  q.FEncryptionDate = date != nullptr ? *date : pf::Now();
  h.encryption_date = q.FEncryptionDate;
  h.name.assign(name);
  h.plain_size = q.FPlainFileSize;
  h.attributes = q.FFileAttrs;
  h.buffer_size = q.FBufferSize;
  std::array<std::uint8_t, kMaxHeaderLength> header;
  const std::int32_t header_length = lay_out_header(h, header);
  if (!out.Write(header.data(), static_cast<std::size_t>(header_length))) return quarnel::CannotCreateOutput;
  q.FFileMode = true;
  q.InitialiseCBCValue();
  q.FBytesOut = header_length;
  return quarnel::Ok;
}

std::int32_t Operations::WriteRecords(TQuarnel& q, ByteSource& in, ByteSink& out) {
  AddedState& x = added(q);
  OneBatchOnOneThread one_thread(x.FThreadCount, q.FPlainFileSize, q.FBufferSize);
  BatchWriter batches(q.FBufferSize, q.FPlainFileSize, x.FThreadCount);
  if (!batches.allocated()) return quarnel::OutOfMemory;
  batches.stop_on(x.FStopRequested);
  // Plain bytes enciphered so far, for the positions set chunk by chunk:
  // what FBytesIn will be once those chunks are written.
  std::int64_t enciphered = q.FBytesIn;
  const bool each_chunk = StepsEachChunk(q);
  TByteProgress* const bytes = added_or_defaults(q).FByteProgress;
  const std::int32_t B = q.FBufferSize;
  return batches.write(
      in, out, q.FPlainFileSize, q.FBuffer.get(),
      [&q, each_chunk, B, &enciphered](std::uint8_t* p, std::size_t n, const Beside* beside) {
        if (!each_chunk) {
          CipherInPlace(q, true, p, n, beside);
          return;
        }
        // One thread runs the reads and writes first in any case.
        if (beside != nullptr) CipherInPlace(q, true, p, 0, beside);
        for (std::size_t at = 0; at < n; at += static_cast<std::size_t>(B)) {
          const std::size_t len = std::min(n - at, static_cast<std::size_t>(B));
          CipherInPlace(q, true, p + at, len);
          // A short last chunk is enciphered with its pad bytes.
          enciphered = std::min<std::int64_t>(enciphered + static_cast<std::int64_t>(len), q.FPlainFileSize);
          ProgressStep(q, enciphered);
        }
      },
      [&q, each_chunk, bytes](std::int32_t len) {
        q.FBytesIn += len;
        q.FBytesOut = wrap_add(q.FBytesOut, 4 + padded_length(len));
        if (!each_chunk) ProgressStep(q, q.FBytesIn);
        if (bytes != nullptr) bytes->PlainBytes(q.FBytesIn, q.FPlainFileSize);
      });
}

std::int32_t Operations::WriteTrailer(TQuarnel& q, ByteSink& out) {
  std::uint8_t trailer[kTrailerLength];
  base::store32_le(trailer, q.FCRCPlain);
  base::store32_le(trailer + 4, q.FCRCEncrypted);
  if (!out.Write(trailer, sizeof trailer)) return quarnel::CannotCreateOutput;
  q.FEncryptedFileSize = wrap_add(q.FBytesOut, kTrailerLength);
  if (q.FProgressBar != nullptr) q.FProgressBar->Position(100);
  if (TByteProgress* bytes = added_or_defaults(q).FByteProgress)
    bytes->PlainBytes(q.FBytesIn, q.FPlainFileSize);
  return quarnel::Ok;
}

}  // namespace quarnel::component
