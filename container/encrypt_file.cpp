// EncryptFile: a plain file into a container.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "cipher/bytes.h"

#include "cipher/quarnel.h"
#include "container/layout.h"
#include "container/operation_support.h"
#include "container/output_file.h"
#include "container/result.h"
#include "container/writer.h"

namespace pf = quarnel::platform;
using namespace quarnel::container;

std::int32_t TQuarnel::EncryptFile(const std::string& infile, const std::string& outfile) {
  FOutputFileName.clear();
  FinHandle = pf::open_for_reading(infile);
  if (FinHandle == pf::kInvalidHandle) return quarnel::CannotOpenInput;
  ScopeExit end([this] { EndFileOperation(); });

  // A container records the name in at most 256 bytes and the size in 31
  // bits; refuse what it cannot record before anything is created.
  const std::int64_t size = pf::size(FinHandle);
  if (size < 0) return quarnel::CannotOpenInput;
  if (infile.size() > static_cast<std::size_t>(kMaxNameLength)) return quarnel::NameTooLong;
  if (size > std::numeric_limits<std::int32_t>::max()) return quarnel::InputTooLarge;

  FFileAttrs = pf::attributes(infile);
  FPlainFileSize = static_cast<std::int32_t>(size);
  FBytesIn = 0;

  OutputFile out(FoutHandle);
  if (const auto r = out.create(outfile, FinHandle); r != quarnel::Ok) return r;
  if (!AllocateBuffer()) return quarnel::OutOfMemory;

  // The key check: the signature enciphered as one block in memory mode.
  HeaderContent h;
  std::memcpy(FBuffer.get(), kSignature.data(), 8);
  EncryptBlock(FBuffer.get(), 8);
  std::memcpy(h.key_check.data(), FBuffer.get(), 8);
  h.chained = FCBCMode;
  FEncryptionDate = pf::Now();
  h.encryption_date = FEncryptionDate;
  h.name = infile;
  h.plain_size = FPlainFileSize;
  h.attributes = FFileAttrs;
  h.buffer_size = FBufferSize;
  std::array<std::uint8_t, kMaxHeaderLength> header;
  const std::int32_t header_length = lay_out_header(h, header);
  if (!pf::write(FoutHandle, header.data(), header_length)) return quarnel::CannotCreateOutput;

  FFileMode = true;
  InitialiseCBCValue();
  FBytesOut = header_length;

  // Chunks of B bytes; the chunk data of all records is one chain. A read
  // whose padded length reaches B is followed by another, so a file of a
  // multiple of B bytes ends on a read of 0 bytes and no empty record.
  //
  // Many chunks at a time: one read, one cipher call over the whole chunks
  // (large enough for the worker threads) and one gathered write per batch,
  // giving the records that chunk-by-chunk reads would give.
  const std::int32_t B = FBufferSize;
  std::int32_t per_batch = kChunksPerBatch;
  std::unique_ptr<std::uint8_t[]> batch(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(per_batch) * B]);
  std::uint8_t* area = batch.get();
  if (area == nullptr) {  // no room for a batch: one chunk at a time in the operation's buffer
    per_batch = 1;
    area = FBuffer.get();
  }
  std::vector<std::array<std::uint8_t, 4>> lengths(static_cast<std::size_t>(per_batch));
  std::vector<pf::ByteSpan> spans(2 * static_cast<std::size_t>(per_batch));
  bool first_batch = true;
  for (;;) {
    const std::int32_t got = pf::read(FinHandle, area, per_batch * B);
    if (got < 0) return quarnel::CannotOpenInput;
    // More bytes than the size recorded in the header: the input grows.
    if (std::int64_t{FBytesIn} + got > FPlainFileSize) return quarnel::CannotOpenInput;
    const std::int32_t whole = got / B, rest = got % B;
    if (whole > 0) EncryptBlock(area, whole * B);
    if (rest > 0) {
      // The pad bytes of a short last chunk are what the one-chunk buffer
      // held there: the cipher bytes of the chunk before, or in a first
      // chunk the enciphered key check and zeros. That chunk is in this
      // batch, or the last of the previous one, which this short read left
      // in place; for the very first chunk it is the operation's buffer.
      std::uint8_t* last = area + static_cast<std::size_t>(whole) * B;
      const std::uint8_t* before = whole > 0     ? last - B
                                   : first_batch ? FBuffer.get()
                                                 : area + static_cast<std::size_t>(per_batch - 1) * B;
      std::memmove(last + rest, before + rest, static_cast<std::size_t>(padded_length(rest) - rest));
      EncryptBlock(last, padded_length(rest));
    }
    const std::int32_t chunks = whole + (rest > 0 ? 1 : 0);
    for (std::int32_t i = 0; i < chunks; ++i) {
      const std::int32_t len = i < whole ? B : rest;
      quarnel::store32_le(lengths[i].data(), static_cast<std::uint32_t>(len));
      spans[2 * i] = {lengths[i].data(), 4};
      spans[2 * i + 1] = {area + static_cast<std::size_t>(i) * B, static_cast<std::size_t>(padded_length(len))};
    }
    if (!pf::write_gathered(FoutHandle, spans.data(), 2 * static_cast<std::size_t>(chunks)))
      return quarnel::CannotCreateOutput;
    for (std::int32_t i = 0; i < chunks; ++i) {
      const std::int32_t len = i < whole ? B : rest;
      FBytesIn += len;
      FBytesOut = wrap_add(FBytesOut, 4 + padded_length(len));
      ProgressStep();
    }
    first_batch = false;
    if (got < per_batch * B) break;  // the end of the input
  }

  // Fewer bytes than recorded, or a size that moved meanwhile: the container
  // would not describe the file.
  if (FBytesIn != FPlainFileSize || pf::size(FinHandle) != FPlainFileSize) return quarnel::CannotOpenInput;

  if (!write_le32(FoutHandle, FCRCPlain) || !write_le32(FoutHandle, FCRCEncrypted)) return quarnel::CannotCreateOutput;
  FEncryptedFileSize = wrap_add(FBytesOut, kTrailerLength);
  if (FProgressBar != nullptr) FProgressBar->Position(100);

  FFileMode = false;
  if (!out.finish() || !out.replace_target()) return quarnel::CannotCreateOutput;
  FOutputFileName = outfile;
  return quarnel::Ok;
}
