// EncryptFile: a plain file into a container.
#include <cstring>
#include <limits>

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
  std::int32_t padded;
  do {
    const std::int32_t got = pf::read(FinHandle, FBuffer.get(), FBufferSize);
    if (got < 0) return quarnel::CannotOpenInput;
    padded = 0;
    if (got > 0) {
      // More bytes than the size recorded in the header: the input grows.
      if (std::int64_t{FBytesIn} + got > FPlainFileSize) return quarnel::CannotOpenInput;
      FBytesIn += got;
      padded = padded_length(got);
      if (!write_le32(FoutHandle, static_cast<std::uint32_t>(got))) return quarnel::CannotCreateOutput;
      EncryptBlock(FBuffer.get(), padded);
      if (!pf::write(FoutHandle, FBuffer.get(), padded)) return quarnel::CannotCreateOutput;
      FBytesOut = wrap_add(FBytesOut, 4 + padded);
      ProgressStep();
    }
  } while (padded >= FBufferSize);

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
