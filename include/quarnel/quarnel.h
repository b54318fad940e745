// TQuarnel: a symmetric encryption component. It encrypts memory buffers in
// place, 8 bytes at a time, in chained (CBC) or plain mode, keeps a running
// checksum over the plain bytes and one over the cipher bytes, and writes and
// reads encrypted file containers.
//
// This is the one header an application includes: <quarnel/quarnel.h> gives
// the whole of the component's interface. Only <quarnel/unfinished_outputs.h>
// (for a program that walks folders or handles signals) and the C interface
// <quarnel/quarnel_c.h> are included on their own.
//
// Choices this component makes where the container format and the
// component's interface leave the behaviour open:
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
//   It starts at 1: the component starts no thread unless asked to (or
//   for the waits of PlaceOutputs, below).
//
// Calls from inside an operation: a progress bar, source or sink that calls
// back into the component whose operation is running changes nothing of
// that operation. Another operation on it is refused with Busy (17) and
// touches nothing (OriginalFileName gives ""); EncryptBlock and DecryptBlock
// still cipher the caller's bytes, in memory mode, but leave the running
// chain and checksums alone; a property written then (BufferSize, CBCMode,
// Key, ProgressBar, ThreadCount, ReplaceExisting, FollowOutputLinks,
// Salvage, DeferPlacement, KeepModificationTime, AcceptFileSystemModes) keeps
// its value until the operation ends and takes the last value written
// then, in that order. Until then it reads as before, and a progress bar
// detached meanwhile is still moved, so it must live to the end.
//
// Threads: one component serves one thread at a time, and every call on it
// runs to its end on the calling thread. Give each thread that encrypts at
// once a component of its own: components share nothing that changes, so
// any number of them run side by side. With ThreadCount above 1 a call
// spreads its work over worker threads of its own, which may also call the
// caller's source and sink (<quarnel/byte_stream.h> says when).
//
// The object's layout, part of the library's interface: the fields the
// component's design declares, in their order, and after them one pointer.
// The cipher state (18 P words directly followed by 1024 box words), the
// checksum table, the 56-byte key and the chaining value are fixed-size
// arrays inside the object, so constructing a component allocates nothing
// but its key text. Their word-level types belong to the cipher's
// internals, so this header gives them as storage of the right size and
// alignment. Everything else the component keeps (output and stored names,
// the run-time settings, its worker threads, the outputs that wait) lives
// behind the last pointer, made the first time it is needed; members that
// read it are not inline, so that it may grow without a new SONAME.
#pragma once

#include <quarnel/attributes.h>
#include <quarnel/byte_stream.h>
#include <quarnel/component.h>
#include <quarnel/container_info.h>
#include <quarnel/container_layout.h>
#include <quarnel/date_time.h>
#include <quarnel/export.h>
#include <quarnel/file_names.h>
#include <quarnel/file_streams.h>
#include <quarnel/key_search.h>
#include <quarnel/key_text.h>
#include <quarnel/limits.h>
#include <quarnel/progress_bar.h>
#include <quarnel/rekey.h>
#include <quarnel/result.h>
#include <quarnel/salvage.h>
#include <quarnel/system.h>
#include <quarnel/version.h>
#include <quarnel/wipe.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::component {
class Operations;
struct AddedState;
}  // namespace quarnel::component

class QUARNEL_CLASS_API TQuarnel : public TComponent {
 public:
  QUARNEL_MEMBER_API explicit TQuarnel(TComponent* Owner = nullptr);
  QUARNEL_MEMBER_API ~TQuarnel() override;

  // In place over `blocklen` bytes: whole 8-byte blocks are enciphered, the
  // last blocklen mod 8 bytes stay plain. Outside a file operation every
  // call starts a new chain and new checksums.
  QUARNEL_MEMBER_API void EncryptBlock(void* Cblock, std::int32_t blocklen);
  QUARNEL_MEMBER_API void DecryptBlock(void* Cblock, std::int32_t blocklen);

  // True while an operation of this component runs: what a progress bar,
  // source or sink sees when it looks.
  QUARNEL_MEMBER_API bool Busy() const;

  // Stops the running operation: it ends with Stopped (18) within one
  // batch of its data (at most 128 chunks), leaving no named output and no
  // temporary file. Safe from the operation's own progress bar, source or
  // sink and from any other thread, at any moment: with no operation
  // running it does nothing, and it never reaches the next operation. A
  // source or sink blocked in its own read or write is not woken: the
  // operation stops once it returns. PlaceOutputs is not stopped, so each
  // of its outputs ends complete under its name or absent. The bytes a
  // DecryptStream has written to its sink by then stay written.
  QUARNEL_MEMBER_API void Stop();

  // The file operations return the result codes of <quarnel/result.h>.
  // Output is written to a new file beside `outfile` that only its owner can
  // read (unnamed where the system allows it) and takes its name only when
  // the operation ends: on any failure a file that had that name is
  // untouched and nothing is left behind. Its permission bits are those of
  // the input with the owner's write bit, less the umask and, when it
  // replaces a file, less the bits that file lacked. Damaged data (6, 7) is kept, but never replaces an
  // existing file: it then goes to "<outfile>.damaged" (see OutputFileName).
  // Input and output that are one file give 2. An `outfile` that is a link
  // is followed: a device or FIFO there is written directly, a file there is
  // replaced and the link kept (see FollowOutputLinks).
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t EncryptFile(const std::string& infile,
                                                            const std::string& outfile);
  // As EncryptFile, recording `name` instead of `infile` (at most 256 bytes,
  // else 9): a tool records only the file's own name, never the folders
  // that lead to it.
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t EncryptFile(const std::string& infile,
                                                            const std::string& outfile,
                                                            const std::string& name);
  // An empty `outfile` restores under the last component of the stored name,
  // in the container's folder; a stored name without one ("", ".", "..",
  // "dir/") gives 2. That derived name follows no link, as with
  // FollowOutputLinks false.
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t DecryptFile(const std::string& infile,
                                                            const std::string& outfile);
  // The name stored in a container, or "" when `infile` is none. No key needed.
  [[nodiscard]] QUARNEL_MEMBER_API std::string OriginalFileName(const std::string& infile);
  // Where the last EncryptFile or DecryptFile left its output: the output
  // name, the "<output>.damaged" name it chose instead, or "" for none.
  QUARNEL_MEMBER_API const std::string& OutputFileName() const;

  // Containers over any byte stream. These return the codes of
  // <quarnel/result.h> and change the fields that EncryptFile and
  // DecryptFile change at the same outcome; OutputFileName reads "" after
  // the forms without a named output.
  //
  // EncryptStream writes a container of the bytes of `in` to `out`,
  // recording `name` (at most 256 bytes, else 9), `size`, `attributes`
  // and `date`. `size` must be what `in` holds: a source that ends early or
  // holds more gives 1, and its container is then unusable. A `size` of -1
  // means "not known" (a pipe): the input is first spooled to a temporary
  // file, which takes as much space as the input has bytes (at most 2 GiB)
  // in the system's temporary folder and is gone when the call returns. An
  // input of 2^31 bytes or more gives 8 before any byte reaches `out`; a
  // spool that cannot be made or written gives 2, as an output would, with
  // SpoolFailed true and the system's reason in SystemError: the folder
  // (quarnel::spool_folder) is missing, not writable or full.
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t EncryptStream(quarnel::ByteSource& in, quarnel::ByteSink& out,
                                                              const std::string& name, std::int64_t size,
                                                              std::int32_t attributes, TDateTime date);
  // As EncryptStream, into the named output with the placement of
  // EncryptFile: a temporary file beside `outfile` that takes its name only
  // when the container is complete.
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t EncryptStreamToFile(quarnel::ByteSource& in,
                                                                    const std::string& name,
                                                                    std::int64_t size,
                                                                    std::int32_t attributes, TDateTime date,
                                                                    const std::string& outfile);
  // Reads a container from `in` and writes its plain bytes to `out` as the
  // records come, adopting the header's mode, buffer size, date, name
  // length, plain size and attributes as DecryptFile does (the stored name
  // is in StoredName). EncryptedFileSize is the size of `in` when it knows
  // one, otherwise the number of bytes read.
  //
  // Damage (6 or 7) is known only at the end, from the trailer: by then
  // the plain bytes have been written to `out`. The caller decides what to
  // do with them; nothing here can take them back.
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t DecryptStream(quarnel::ByteSource& in,
                                                              quarnel::ByteSink& out);
  // As DecryptStream, into the named output with the placement of
  // DecryptFile (an empty `outfile` restores under the stored name's last
  // component in the current folder; damaged data never replaces a file).
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t DecryptStreamToFile(quarnel::ByteSource& in,
                                                                    const std::string& outfile);
  // The memory forms. `container` and `plain` are replaced by the result.
  // EncryptBytes leaves `container` empty on any failure. DecryptBytes
  // leaves the plain bytes in `plain` at 0, and also at 6 or 7, where they
  // are damaged and the caller decides; at any other code `plain` is empty.
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t EncryptBytes(const void* data, std::size_t size,
                                                             std::vector<std::uint8_t>& container,
                                                             const std::string& name, std::int32_t attributes,
                                                             TDateTime date);
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t DecryptBytes(const void* data, std::size_t size,
                                                             std::vector<std::uint8_t>& plain);
  // The name the last DecryptStream, DecryptStreamToFile, DecryptBytes or
  // DecryptFile read from its header ("" before a header was read).
  QUARNEL_MEMBER_API const std::string& StoredName() const;

  // Run-time, read-only.
  QUARNEL_MEMBER_API bool WeakKey() const;
  std::int32_t PlainFileSize() const { return FPlainFileSize; }
  std::int32_t EncryptedFileSize() const { return FEncryptedFileSize; }
  std::int32_t PlainCRC() const { return static_cast<std::int32_t>(FCRCPlain); }
  std::int32_t EncryptedCRC() const { return static_cast<std::int32_t>(FCRCEncrypted); }
  TDateTime EncryptionDate() const { return FEncryptionDate; }
  // The system's error code (errno on POSIX, GetLastError on Windows) of
  // the system call whose failure made the last file, stream or memory
  // operation fail, 0 when it succeeded or when no system call failed
  // (a wrong key, damaged data, an input that changed while it was read, a
  // caller's own source or sink that failed). quarnel::system_error_message
  // gives its words. OriginalFileName leaves it as it was.
  QUARNEL_MEMBER_API std::int32_t SystemError() const;
  // True when the last file, stream or memory operation failed (with 2) in
  // its spool of a stream of unknown length, not in its output; false
  // otherwise. OriginalFileName leaves it as it was.
  QUARNEL_MEMBER_API bool SpoolFailed() const;

  // Published, in their stored order.
  std::int32_t BufferSize() const { return FBufferSize; }
  QUARNEL_MEMBER_API void BufferSize(std::int32_t value);
  bool CBCMode() const { return FCBCMode; }
  QUARNEL_MEMBER_API void CBCMode(bool value);
  // The key bytes, as last set: by Key, or by KeyFromText in the form
  // its rule chose.
  const std::string& Key() const { return FKeyString; }
  QUARNEL_MEMBER_API void Key(const std::string& value);
  // Keys the component with a typed text, by the rule of
  // <quarnel/key_text.h>: Key() then reads the rule's bytes. Where the rule
  // chose the Windows-1252 form, the text's UTF-8 form is kept beside it,
  // and every decryption (file, stream, memory) compares the container's
  // key check with both before any output exists: a container made under
  // either opens, and MatchedKeyForm says which. Encryption uses the
  // rule's form. A later Key drops the second form. Written while an
  // operation runs, it waits for its end as Key does.
  QUARNEL_MEMBER_API void KeyFromText(const std::string& text);
  // Which form of the key matched the key check of the last container a
  // decryption read: KeyForm::Key, KeyForm::Second (the UTF-8 form of a
  // text key), or KeyForm::None when neither did or no key check was read.
  QUARNEL_MEMBER_API quarnel::KeyForm MatchedKeyForm() const;
  // Not owned: the caller keeps the bar alive while it is attached.
  TProgressBar* ProgressBar() const { return FProgressBar; }
  QUARNEL_MEMBER_API void ProgressBar(TProgressBar* value);

  // Run-time, not published: the plain bytes of a file operation as it
  // goes, beside the bar's percent. Not owned, as the bar; none by default.
  QUARNEL_MEMBER_API TByteProgress* ByteProgress() const;
  QUARNEL_MEMBER_API void ByteProgress(TByteProgress* value);

  // Run-time, not published: how many threads one call may use, the
  // caller's included. 1 (the default) keeps all work on the calling
  // thread; 0 means one per processor the process may run on (the CPUs of
  // its affinity mask, fewer under a CPU quota); values are capped at 64. Calls of
  // 1 MiB or more in plain mode, and such decryptions in either mode, are
  // split into ranges that the threads take; the chained encryption is one
  // chain and always runs on the caller's thread. A file or stream
  // operation of more than one batch with a count above 1 also writes its
  // output from one writer thread of its own, beside the others; while the
  // cipher waits for that writer, it uses one thread fewer and leaves the
  // writer a processor. The threads never change
  // an output byte or a checksum. Extra threads start on the first call
  // that uses them and end when the count changes or the component goes.
  QUARNEL_MEMBER_API std::int32_t ThreadCount() const;
  QUARNEL_MEMBER_API void ThreadCount(std::int32_t value);

  // Run-time, not published: whether the output may replace a file that has
  // its name. True (the default) replaces it, as a file operation always
  // has. False refuses with OutputExists when the name is taken at the
  // moment the finished output takes it; the check and the placement are
  // one step, so of two operations racing for a free name exactly one wins.
  QUARNEL_MEMBER_API bool ReplaceExisting() const;
  QUARNEL_MEMBER_API void ReplaceExisting(bool value);
  // Run-time, not published: whether an `outfile` given to EncryptFile or
  // DecryptFile is followed through links (the default). False for a name
  // the caller derived rather than was given: a link, device or FIFO there
  // then counts as a file with that name, which is replaced, never written
  // into.
  QUARNEL_MEMBER_API bool FollowOutputLinks() const;
  QUARNEL_MEMBER_API void FollowOutputLinks(bool value);
  // Run-time, not published: whether a decryption into a named output
  // whose data is cut short or has a chunk length out of range (13, 12)
  // keeps the plain bytes of every record before the bad one, as damaged
  // data is kept: never in place of an existing file (see OutputFileName).
  // The result stays the damage code. False (the default) keeps nothing.
  QUARNEL_MEMBER_API bool Salvage() const;
  QUARNEL_MEMBER_API void Salvage(bool value);
  // A decryption of `infile` as DecryptFile with Salvage true, that goes on
  // past a bad record. A record whose chunk length is out of range, or
  // whose bytes cannot be read, is taken to span 4 + BufferSize bytes of
  // the container (the last record: what the plain size leaves); when every
  // later record has a length in range and the records end 8 bytes before
  // the container's end with lengths that add up to the plain size, an
  // output that is a file gets every later record at its own offset and
  // zeros for each hole. A record whose length field alone is bad but
  // whose data is there is deciphered with that length (a repaired hole).
  // A FIFO or a device gets the records before the first bad one only, as
  // does a container whose records do not fit that layout. The result is
  // that of the damage, as DecryptFile gives it; `outcome` tells the holes
  // and what came back. Salvage keeps its value.
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t SalvageFile(const std::string& infile,
                                                            const std::string& outfile,
                                                            quarnel::SalvageOutcome& outcome);
  // Enciphers the container `infile` again under this component's key, into
  // `outfile`, which may name `infile` itself. `old_key` is a typed text,
  // taken by the key rule of <quarnel/key_text.h> (both its forms are
  // tried), or key bytes as Key takes them with RekeyOldKeyBytes. The plain bytes go from the decryption to
  // the encryption through memory alone, locked against paging where the system allows it and wiped; no file
  // holds them. The new container records exactly the old one's stored name bytes, plain size and attributes,
  // and its mode, buffer size and date unless `options` (<quarnel/rekey.h>) takes them from the component; it
  // gets the old file's permission bits as they are, its group and, where the process may, its owner;
  // KeepModificationTime gives it the old file's modification time. It takes its name (replacing the old
  // container when `outfile` is that) only once the old container read to its end and passed both checksums
  // and the new one is complete: on any failure nothing named `outfile` changed and no temporary is left, and
  // the result is the decryption's when that failed (WrongKey, damage 6, 7, 12, 13, ...), else the
  // encryption's. A new key that keys the cipher as the form of `old_key` that opened the container gives
  // SameKey (19) before any output exists. The old container is read as far as its own length: bytes after it
  // are not carried over. With DeferPlacement, the new container waits for PlaceOutputs. The component's
  // CBCMode and BufferSize keep their values; PlainFileSize, StoredName and MatchedKeyForm (of the old key)
  // are those of the old container.
  [[nodiscard]] QUARNEL_MEMBER_API std::int32_t RekeyFile(const std::string& infile,
                                                          const std::string& outfile,
                                                          const std::string& old_key,
                                                          std::int32_t options = quarnel::RekeyKeepAll);
  // Run-time, not published: whether an output takes its input's
  // modification time, as cp -p and archivers keep it. True gives the
  // container of EncryptFile the input file's time, and every output
  // DecryptFile leaves (restored, damaged or salvaged) the container's
  // (a regular file's: an input that is a pipe or a device gives none), at
  // the platform's full precision (nanoseconds on POSIX, 100 ns on
  // Windows); the time is read from the open input and set on the output
  // after its last write and before it goes to the device, also for an
  // output that waits for PlaceOutputs. A device or FIFO written directly
  // keeps its own time. EncryptStreamToFile and DecryptStreamToFile have no
  // input file whose time they could give: their outputs keep the time of
  // writing. A time the system refuses to set fails nothing: the output
  // keeps the time of writing and the result is as without. False (the
  // default) leaves every output the time of writing.
  QUARNEL_MEMBER_API bool KeepModificationTime() const;
  QUARNEL_MEMBER_API void KeepModificationTime(bool value);
  // Run-time, not published: whether the encryptions record a name that is
  // UTF-8 in UTF-8 even where each of its characters has a Windows-1252
  // byte (see <quarnel/file_names.h>). A tool sets it for a file whose
  // name's Windows-1252 bytes are another file's name in the same folder
  // (caf\xE9 and "café"), so that the two containers record names that
  // differ. False (the default) records the stored form.
  QUARNEL_MEMBER_API bool RecordNamesInUtf8() const;
  QUARNEL_MEMBER_API void RecordNamesInUtf8(bool value);
  // Run-time, not published (POSIX): whether a new output is written where
  // its file system sets no permission bits (FAT through FUSE, some network
  // mounts: fchmod fails with ENOSYS, EPERM or EOPNOTSUPP) and the bits it
  // gives every file are more open than the output's should be. False (the
  // default) fails such an output with CannotCreateOutput, EOPNOTSUPP in
  // SystemError, and leaves nothing; true writes it with the file system's
  // bits. An output whose bits there are no more open than asked is written
  // either way.
  QUARNEL_MEMBER_API bool AcceptFileSystemModes() const;
  QUARNEL_MEMBER_API void AcceptFileSystemModes(bool value);

  // Many files: the placement of outputs in one pass. Run-time, not
  // published: whether an output that would take its name as its operation
  // ends (EncryptFile, EncryptStreamToFile, and DecryptFile and
  // DecryptStreamToFile at Ok) waits instead, unnamed and not yet on the
  // device, for PlaceOutputs. False (the default) places each as before.
  // The operation then returns Ok with OutputFileName giving the name the
  // output is to take; the name is taken, and may still be refused, only
  // in PlaceOutputs. A waiting output is invisible, as it was while it was
  // written, and a killed run leaves nothing of it. Where the system makes
  // no unnamed files, it waits under a temporary name, which
  // quarnel::remove_unfinished_outputs (<quarnel/unfinished_outputs.h>) removes (for up to 4160 unfinished
  // outputs of the process at once) and SIGKILL leaves. Outputs still
  // waiting when the component goes are removed. Damaged or salvaged data and a
  // device written directly are never held back. Each waiting output
  // keeps two files open (on POSIX: itself and its folder), so a caller
  // that defers bounds how many wait. On POSIX an output takes its name in
  // the folder it was made in, held open from then on: a folder moved or
  // swapped for a link before the pass never sends it elsewhere.
  QUARNEL_MEMBER_API bool DeferPlacement() const;
  QUARNEL_MEMBER_API void DeferPlacement(bool value);
  // How many outputs wait for PlaceOutputs.
  QUARNEL_MEMBER_API std::int32_t WaitingOutputs() const;
  // The outcome of one waiting output: the name it was to take; Ok when it
  // has it now; otherwise CannotCreateOutput (its data could not be put on
  // the device, or it could not be named, with the system's reason in
  // SystemError; or, with SystemError 0, a read-only file has the name by
  // then, which is never replaced) or OutputExists (ReplaceExisting was
  // false and the name was taken by then); a failed output is removed, and
  // a file that had its name is untouched.
  // It does not grow: a later outcome with more to say comes as a new
  // struct of its own, beside a new member that gives it.
  struct PlacedOutput {
    std::string Name;
    std::int32_t Result = 0;
    std::int32_t SystemError = 0;
  };
  // Waits until the data of every waiting output is on the device (each
  // output's was sent on its way as its operation ended), and then gives
  // each its name, as each operation
  // alone would have: one outcome for each, in the order the operations
  // ended. The waits are for the device, which serves many at a time, so
  // with several outputs they are spread over up to 16 threads started for
  // the call (whatever ThreadCount says) and gone when it returns. None
  // wait afterwards. Called while an operation runs, it places nothing and
  // returns no outcome.
  QUARNEL_MEMBER_API std::vector<PlacedOutput> PlaceOutputs();

 private:
  // The component's own helpers (component/operations.h) and, for the
  // tests, a white-box view of its fields.
  friend class quarnel::component::Operations;
  friend struct QuarnelInspector;

  // The described private operations: members, as the component's design
  // has them, but not part of the library's interface.
  QUARNEL_LOCAL void InitialiseBoxes();
  QUARNEL_LOCAL void InitialiseCBCValue();
  QUARNEL_LOCAL void ExpandKey();
  QUARNEL_LOCAL void SetKey(const std::string& NewKey);
  QUARNEL_LOCAL bool GetWeakKey() const;
  // Any value becomes a multiple of 512 from 1024 to 65536.
  QUARNEL_LOCAL void SetBufferSize(std::int32_t NewSize);
  QUARNEL_LOCAL void CalculateCRC(std::uint32_t& CRCAccum, const std::uint8_t* CBlock,
                                  std::int32_t BlockLen) const;
  QUARNEL_LOCAL static void ASMEncipher(std::uint32_t& ulXleft, std::uint32_t& ulXright, const void* pBoxes);
  QUARNEL_LOCAL static void ASMDecipher(std::uint32_t& ulXleft, std::uint32_t& ulXright, const void* pBoxes);

  // The described fields, in their order: this layout is part of the
  // library's interface and never changes within one SONAME.
  static constexpr std::size_t kStateWords = 18 + 1024;  // FPBox, then the four boxes of FSBox

  alignas(std::uint32_t) unsigned char FBoxes[kStateWords * 4]{};  // FPBox followed directly by FSBox
  std::uint32_t CRCTable[256]{};
  std::string FKeyString;
  alignas(std::uint32_t) unsigned char FKey[quarnel::kMaxKeyLength]{};
  alignas(std::uint32_t) unsigned char FCBCVal[8]{};
  bool FCBCMode = false;
  std::uint32_t FCRCPlain = 0;
  std::int32_t FFileAttrs = 0;
  std::uint32_t FCRCEncrypted = 0;
  bool FFileMode = false;
  TDateTime FEncryptionDate = 0;
  std::int32_t FBufferSize = 0;
  std::unique_ptr<std::uint8_t[]> FBuffer;  // only during a file operation
  std::int64_t FinHandle = -1;              // the platform's file handle, -1 for none
  std::int64_t FoutHandle = -1;
  TProgressBar* FProgressBar = nullptr;
  std::int32_t FPlainFileSize = 0;
  std::int32_t FEncryptedFileSize = 0;
  std::int32_t FBytesIn = 0;
  std::int32_t FBytesOut = 0;

  // Everything the component holds beyond the described fields, made on
  // its first use and published by one compare-exchange, so that a call
  // from another thread sees either none or the whole of it. State that
  // the component gains later goes there, never here.
  std::atomic<quarnel::component::AddedState*> FAdded{nullptr};
};
