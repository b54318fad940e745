// EncryptFile: a plain file into a container.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "cipher/bytes.h"

#include <quarnel/quarnel.h>
#include "container/layout.h"
#include "container/operation_support.h"
#include "container/output_file.h"
#include <quarnel/result.h>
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
  // giving the records that chunk-by-chunk reads would give. Two batch areas
  // take turns: while one batch is enciphered, the one before it is written
  // from the other area and the next is read into it, beside the cipher
  // when there are threads for that.
  const std::int32_t B = FBufferSize;
  std::int32_t per_batch = kChunksPerBatch;
  std::unique_ptr<std::uint8_t[]> areas[2];
  for (std::int32_t chunks : {kChunksPerBatch, 1}) {
    per_batch = chunks;
    for (auto& a : areas) a.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(chunks) * B]);
    if (areas[0] && areas[1]) break;
  }
  if (!areas[0] || !areas[1]) return quarnel::OutOfMemory;
  const std::int32_t capacity = per_batch * B;

  // A batch enciphered and waiting for its write: its records.
  struct Batch {
    std::int32_t whole = 0, rest = 0;
    std::int32_t chunks() const { return whole + (rest > 0 ? 1 : 0); }
    std::int32_t length(std::int32_t chunk, std::int32_t B) const { return chunk < whole ? B : rest; }
  };
  std::vector<std::array<std::uint8_t, 4>> lengths(static_cast<std::size_t>(per_batch));
  std::vector<pf::ByteSpan> spans(2 * static_cast<std::size_t>(per_batch));
  auto write_batch = [&](const std::uint8_t* area, Batch batch) {
    for (std::int32_t i = 0; i < batch.chunks(); ++i) {
      const std::int32_t len = batch.length(i, B);
      quarnel::store32_le(lengths[i].data(), static_cast<std::uint32_t>(len));
      spans[2 * i] = {lengths[i].data(), 4};
      spans[2 * i + 1] = {area + static_cast<std::size_t>(i) * B, static_cast<std::size_t>(padded_length(len))};
    }
    return pf::write_gathered(FoutHandle, spans.data(), 2 * static_cast<std::size_t>(batch.chunks()));
  };
  auto count_batch = [&](Batch batch) {
    for (std::int32_t i = 0; i < batch.chunks(); ++i) {
      const std::int32_t len = batch.length(i, B);
      FBytesIn += len;
      FBytesOut = wrap_add(FBytesOut, 4 + padded_length(len));
      ProgressStep();
    }
  };

  int current = 0;  // the area of the batch being enciphered
  std::int32_t got = pf::read(FinHandle, areas[current].get(), capacity);
  std::int64_t bytes_read = 0;
  bool first_batch = true;
  bool waiting = false;  // the other area holds a batch still to be written
  Batch before;          // that batch
  for (;;) {
    if (got < 0) return quarnel::CannotOpenInput;
    // More bytes than the size recorded in the header: the input grows.
    if (bytes_read + got > FPlainFileSize) return quarnel::CannotOpenInput;
    bytes_read += got;
    std::uint8_t* area = areas[current].get();
    std::uint8_t* other = areas[1 - current].get();
    const Batch batch{got / B, got % B};
    const bool last = got < capacity;  // the input ends in this batch

    // The other area's batch is written, then the next batch read into it.
    bool written = true;
    std::int32_t next = 0;
    const std::function<void()> beside = [&] {
      if (waiting) written = write_batch(other, before);
      if (written && !last) next = pf::read(FinHandle, other, capacity);
    };
    // The work beside the cipher runs with the first cipher call: the whole
    // chunks, or the short chunk when there are none.
    const bool whole_first = batch.whole > 0 || batch.rest == 0;
    if (whole_first) CipherInPlace(true, area, static_cast<std::size_t>(batch.whole) * B, &beside);
    if (batch.rest > 0) {
      // The pad bytes of a short last chunk are what the one-chunk buffer
      // held there: the cipher bytes of the chunk before, or in a first
      // chunk the enciphered key check and zeros. That chunk is in this
      // batch (enciphered just above), or the last one of the other area,
      // still unwritten or written but not yet read over, since the input
      // ends here.
      std::uint8_t* short_chunk = area + static_cast<std::size_t>(batch.whole) * B;
      const std::uint8_t* source = batch.whole > 0 ? short_chunk - B
                                   : first_batch   ? FBuffer.get()
                                                   : other + static_cast<std::size_t>(per_batch - 1) * B;
      const std::int32_t padded = padded_length(batch.rest);
      std::memcpy(short_chunk + batch.rest, source + batch.rest, static_cast<std::size_t>(padded - batch.rest));
      CipherInPlace(true, short_chunk, static_cast<std::size_t>(padded), whole_first ? nullptr : &beside);
    }
    if (!written) return quarnel::CannotCreateOutput;
    if (waiting) count_batch(before);
    waiting = true;
    before = batch;
    first_batch = false;
    if (last) break;
    got = next;
    current = 1 - current;
  }
  if (!write_batch(areas[current].get(), before)) return quarnel::CannotCreateOutput;
  count_batch(before);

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
