// DecryptFile: a container back into its plain file; OriginalFileName: the
// name a container records, without the key.
#include <cstring>

#include "cipher/bytes.h"
#include "cipher/quarnel.h"
#include "container/layout.h"
#include "container/operation_support.h"
#include "container/output_file.h"
#include "container/reader.h"
#include "container/restored_name.h"
#include "container/result.h"

namespace pf = quarnel::platform;
using namespace quarnel::container;

std::int32_t TQuarnel::DecryptFile(const std::string& infile, const std::string& outfile) {
  FOutputFileName.clear();
  FinHandle = pf::open_for_reading(infile);
  if (FinHandle == pf::kInvalidHandle) return quarnel::CannotOpenInput;
  ScopeExit end([this] { EndFileOperation(); });

  // The size as a 32-bit field holds it: its low 32 bits.
  FEncryptedFileSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(pf::size(FinHandle)));
  FBytesIn = 0;

  if (!read_signature(FinHandle)) return quarnel::NotAContainer;

  // The key check decrypts in memory mode, so it is the same in either mode;
  // a key check cut short is a mismatch and decrypts nothing.
  std::array<std::uint8_t, 8> check{};
  if (!read_exact(FinHandle, check.data(), 8)) return quarnel::WrongKey;
  DecryptBlock(check.data(), 8);
  if (check != kSignature) return quarnel::WrongKey;

  HeaderFields h;
  if (const auto r = read_header_fields(FinHandle, h); r != quarnel::Ok) return r;
  FCBCMode = h.chained;
  FEncryptionDate = h.encryption_date;
  FBytesIn = kCountedHeaderLength + h.name.length;
  FPlainFileSize = h.plain_size;
  FFileAttrs = h.attributes;
  if (!buffer_size_acceptable(h.buffer_size)) return quarnel::BadBufferSize;
  FBufferSize = h.buffer_size;
  if (!AllocateBuffer()) return quarnel::OutOfMemory;

  const std::string target = outfile.empty() ? restored_name_beside(infile, h.name.text()) : outfile;
  OutputFile out(FoutHandle);
  if (const auto r = out.create(target, FinHandle); r != quarnel::Ok) return r;

  FFileMode = true;
  InitialiseCBCValue();
  FBytesOut = 0;

  // Records as long as the plain bytes fall short of the stored size; the
  // comparison comes first, so a plain size of 0 reads no record at all.
  while (FBytesOut != FPlainFileSize) {
    std::int32_t len = 0;
    const ChunkStart start = read_chunk_length(FinHandle, len);
    if (start == ChunkStart::EndOfFile) break;
    if (start == ChunkStart::CutShort) return quarnel::RecordCutShort;
    FBytesIn = wrap_add(FBytesIn, 4);
    if (len < 0 || len > FBufferSize) return quarnel::ChunkLengthOutOfRange;
    const std::int32_t padded = padded_length(len);
    if (!read_exact(FinHandle, FBuffer.get(), padded)) return quarnel::RecordCutShort;
    FBytesIn = wrap_add(FBytesIn, padded);
    DecryptBlock(FBuffer.get(), padded);
    if (!pf::write(FoutHandle, FBuffer.get(), len)) return quarnel::CannotCreateOutput;
    FBytesOut = wrap_add(FBytesOut, len);
    ProgressStep();
  }

  // Both checksum rules run; a field that cannot be read in full differs.
  std::int32_t result = quarnel::Ok;
  std::int32_t stored;
  if (!read_le32(FinHandle, stored) || static_cast<std::uint32_t>(stored) != FCRCPlain)
    result = quarnel::PlainChecksumMismatch;
  if (!read_le32(FinHandle, stored) || static_cast<std::uint32_t>(stored) != FCRCEncrypted)
    result = quarnel::CipherChecksumMismatch;
  if (FProgressBar != nullptr) FProgressBar->Position(100);

  FFileMode = false;
  if (!out.finish() || !out.apply_attributes(FFileAttrs)) return quarnel::CannotCreateOutput;
  if (result == quarnel::Ok) {
    if (!out.replace_target()) return quarnel::CannotCreateOutput;
    FOutputFileName = target;
  } else {
    // Damaged data stays for the caller to judge, but never in place of a
    // file that already had the output name.
    FOutputFileName = out.keep_without_replacing();
  }
  return result;
}

std::string TQuarnel::OriginalFileName(const std::string& infile) {
  const pf::FileHandle in = pf::open_for_reading(infile);
  if (in == pf::kInvalidHandle) return {};
  ScopeExit close_input([in] { pf::close(in); });
  if (!read_signature(in)) return {};
  std::uint8_t skipped[11];  // key check and mode tag; no key is needed
  std::uint8_t date[8];
  if (!read_exact(in, skipped, 11) || !read_exact(in, date, 8)) return {};
  FEncryptionDate = quarnel::load_double_le(date);
  NameArea name;
  if (read_name(in, name) != quarnel::Ok) return {};
  return name.text();
}
