// Every result code that EncryptFile and DecryptFile return, in one place.
//
// 0 to 7 are the container's own codes. 8 and above are the limits that a
// container leaves open, made into codes of their own so that a caller can
// tell a damaged or cut-short container from one that is merely wrong.
#pragma once

#include <quarnel/export.h>

#include <cstdint>
#include <string>

namespace quarnel {

enum Result : std::int32_t {
  Ok = 0,
  CannotOpenInput = 1,         // also: reading the input failed, or it was written while it was encrypted
  CannotCreateOutput = 2,      // also: writing the output failed; input and output are the same file
  NotAContainer = 3,           // the first 8 bytes are not the signature
  BadBufferSize = 4,           // the stored buffer size is outside 1024..65536 or not a multiple of 8
  WrongKey = 5,                // the key check does not match the key
  PlainChecksumMismatch = 6,   // the decrypted data does not match the plain checksum
  CipherChecksumMismatch = 7,  // the stored data does not match the cipher checksum
  // Refused by EncryptFile before anything is created:
  InputTooLarge = 8,  // the input has 2,147,483,648 bytes or more
  NameTooLong = 9,    // the input name is longer than 256 bytes
  // A container that breaks the format's limits (DecryptFile; nothing is left behind):
  HeaderCutShort = 10,         // the file ends after the key check but inside the header
  NameLengthOutOfRange = 11,   // the stored name length is below 0 or above 256
  ChunkLengthOutOfRange = 12,  // a chunk length is below 0 or above the buffer size
  RecordCutShort = 13,         // the file ends inside a chunk record
  // Either operation:
  OutOfMemory = 14,  // the I/O buffer cannot be allocated
  // The output name (either operation; nothing is left behind):
  OutputExists = 15,  // ReplaceExisting is false and the name was taken when the output was placed
  // An output name that cannot be formed (its last component is longer
  // than its folder allows) is CannotCreateOutput, with the system's
  // "name too long" in SystemError. 16 is not used.
  //
  // Any operation called while another operation of the same component
  // runs (from its progress bar, source or sink, or through the C
  // interface from another thread); nothing was done:
  Busy = 17,
  // The operation was stopped (TQuarnel::Stop) before its end; no named
  // output and no temporary file is left:
  Stopped = 18,
  // TQuarnel::RekeyFile: the new key keys the cipher as the old one did;
  // nothing was done:
  SameKey = 19,
};

// What a result code means, in a few lower-case words without a file name
// ("wrong key", "not a container"), for a tool's or a window's message.
// An unknown code gives "unknown result".
[[nodiscard]] QUARNEL_API const char* result_message(std::int32_t code);

// The system's words for a system error code, as TQuarnel::SystemError
// gives it ("No such file or directory", "No space left on device"): the
// text of strerror on POSIX and of FormatMessage on Windows, in UTF-8,
// without a final full stop. "" for 0.
[[nodiscard]] QUARNEL_API std::string system_error_message(std::int32_t code);

}  // namespace quarnel
