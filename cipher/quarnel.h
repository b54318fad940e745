// TQuarnel: a symmetric encryption component. It encrypts memory buffers in
// place, 8 bytes at a time, in chained (CBC) or plain mode, keeps a running
// checksum over the plain bytes and one over the cipher bytes, and writes and
// reads encrypted file containers.
//
// Choices this component makes where the contract leaves room:
// - An empty key text is accepted and keys the cipher as 56 zero bytes (the
//   same state as the one-character key "\0"); Key() reads back "". What is
//   encrypted under "" decrypts under "".
// - EncryptBlock and DecryptBlock process any non-negative length whole,
//   also above 524,287 bytes. A negative length touches no byte; in memory
//   mode the chain and both checksums still restart.
// - Default key texts are build settings: QUARNEL_DEFAULT_KEY ("lanterns")
//   is the key a new component is keyed with.
// - ThreadCount (not stored with the window) lets large calls in plain mode,
//   and every large decryption, spread their blocks over worker threads.
//   It starts at 1: the component starts no thread unless asked to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "cipher/block_core.h"
#include "cipher/key_schedule.h"
#include "platform/clock.h"
#include "platform/component.h"
#include "platform/file_services.h"
#include "platform/progress_bar.h"

namespace quarnel {
class WorkerPool;

// Bytes of a buffer to pass through the cipher; chain and the checksums
// are the working fields of one range when ranges run apart.
struct CipherRange {
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  TCipherBlock chain;
  std::uint32_t crc_in = 0, crc_out = 0;
};
}  // namespace quarnel

class TQuarnel : public TComponent {
 public:
  explicit TQuarnel(TComponent* Owner = nullptr);
  ~TQuarnel() override;

  // In place over `blocklen` bytes: whole 8-byte blocks are enciphered, the
  // last blocklen mod 8 bytes stay plain. Outside a file operation every
  // call starts a new chain and new checksums.
  void EncryptBlock(void* Cblock, std::int32_t blocklen);
  void DecryptBlock(void* Cblock, std::int32_t blocklen);

  // The file operations return the result codes of container/result.h.
  // Output is written to a temporary file beside `outfile` and takes its name
  // only when the operation ends: on any failure a file that had that name is
  // untouched and nothing is left behind. Damaged data (6, 7) is kept, but
  // never replaces an existing file: it then goes to "<outfile>.damaged"
  // (see OutputFileName). Input and output that are one file give 2.
  std::int32_t EncryptFile(const std::string& infile, const std::string& outfile);
  // An empty `outfile` restores under the last component of the stored name,
  // in the container's folder; a stored name without one ("", ".", "..",
  // "dir/") gives 2.
  std::int32_t DecryptFile(const std::string& infile, const std::string& outfile);
  // The name stored in a container, or "" when `infile` is none. No key needed.
  std::string OriginalFileName(const std::string& infile);
  // Where the last EncryptFile or DecryptFile left its output: the output
  // name, the "<output>.damaged" name it chose instead, or "" for none.
  const std::string& OutputFileName() const { return FOutputFileName; }

  // Run-time, read-only.
  bool WeakKey() const { return GetWeakKey(); }
  std::int32_t PlainFileSize() const { return FPlainFileSize; }
  std::int32_t EncryptedFileSize() const { return FEncryptedFileSize; }
  std::int32_t PlainCRC() const { return static_cast<std::int32_t>(FCRCPlain); }
  std::int32_t EncryptedCRC() const { return static_cast<std::int32_t>(FCRCEncrypted); }
  TDateTime EncryptionDate() const { return FEncryptionDate; }

  // Published, in their stored order.
  std::int32_t BufferSize() const { return FBufferSize; }
  void BufferSize(std::int32_t value) { SetBufferSize(value); }
  bool CBCMode() const { return FCBCMode; }
  void CBCMode(bool value) { FCBCMode = value; }
  const std::string& Key() const { return FKeyString; }
  void Key(const std::string& value) { SetKey(value); }
  // Not owned: the caller keeps the bar alive while it is attached.
  TProgressBar* ProgressBar() const { return FProgressBar; }
  void ProgressBar(TProgressBar* value) { FProgressBar = value; }

  // Run-time, not published: how many threads one call may use, the
  // caller's included. 1 (the default) keeps all work on the calling
  // thread; 0 means one per processor; values are capped at 64. Calls of
  // 1 MiB or more in plain mode, and such decryptions in either mode, are
  // split into ranges that the threads take; the chained encryption is one
  // chain and always runs on the caller's thread. The threads never change
  // an output byte or a checksum. Extra threads start on the first call
  // that uses them and end when the count changes or the component goes.
  std::int32_t ThreadCount() const { return FThreadCount; }
  void ThreadCount(std::int32_t value);

 private:
  void InitialiseBoxes();
  void InitialiseCBCValue();
  void ExpandKey();
  void SetKey(const std::string& NewKey);
  bool GetWeakKey() const;
  // Any value becomes a multiple of 512 from 1024 to 65536.
  void SetBufferSize(std::int32_t NewSize);
  void CalculateCRC(std::uint32_t& CRCAccum, const std::uint8_t* CBlock, std::int32_t BlockLen) const;
  static void ASMEncipher(std::uint32_t& ulXleft, std::uint32_t& ulXright, const quarnel::CipherState* pBoxes);
  static void ASMDecipher(std::uint32_t& ulXleft, std::uint32_t& ulXright, const quarnel::CipherState* pBoxes);
  // Both buffer operations after the chain restart: the checksum over the
  // input, the cipher, the checksum over the output, on the calling thread
  // or spread over the workers.
  void CipherInPlace(bool Encrypt, std::uint8_t* p, std::size_t n, const std::function<void()>* Beside = nullptr);
  // Ranges of whole blocks (the last may end in a tail), each in place, as
  // one call over all of them in order would: one chain, one pair of
  // checksums.
  void CipherRanges(bool Encrypt, std::span<quarnel::CipherRange> ranges,
                    const std::function<void()>* Beside = nullptr);
  // Whether a call of n bytes is split over the worker threads.
  bool Spreads(bool Encrypt, std::size_t n) const;
  quarnel::WorkerPool& Workers();  // started on first use
  // The file operations' shared steps.
  bool AllocateBuffer();
  void ProgressStep();
  void EndFileOperation();

  quarnel::CipherState FBoxes{};  // FPBox followed directly by FSBox
  std::uint32_t CRCTable[256]{};
  std::string FKeyString;
  quarnel::TQuarnelKey FKey;
  quarnel::TCipherBlock FCBCVal;
  bool FCBCMode = false;
  std::uint32_t FCRCPlain = 0;
  std::int32_t FFileAttrs = 0;
  std::uint32_t FCRCEncrypted = 0;
  bool FFileMode = false;
  TDateTime FEncryptionDate = 0;
  std::int32_t FBufferSize = 0;
  std::unique_ptr<std::uint8_t[]> FBuffer;  // only during a file operation
  quarnel::platform::FileHandle FinHandle = quarnel::platform::kInvalidHandle;
  quarnel::platform::FileHandle FoutHandle = quarnel::platform::kInvalidHandle;
  TProgressBar* FProgressBar = nullptr;
  std::int32_t FPlainFileSize = 0;
  std::int32_t FEncryptedFileSize = 0;
  std::int32_t FBytesIn = 0;
  std::int32_t FBytesOut = 0;
  std::string FOutputFileName;
  std::int32_t FThreadCount = 1;
  std::unique_ptr<quarnel::WorkerPool> FWorkers;  // only once a call has used threads

  friend struct QuarnelInspector;  // white-box access for the tests
};
