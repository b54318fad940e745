// The words for each result code, in one place for the tool and any
// application.
#include <quarnel/result.h>

#include "platform/system_error.h"

namespace quarnel {

const char* result_message(std::int32_t code) {
  switch (code) {
    case Ok:
      return "success";
    case CannotOpenInput:
      return "cannot open or read the input, or it changed while it was read";
    case CannotCreateOutput:
      return "cannot create or write the output";
    case NotAContainer:
      return "not a container";
    case BadBufferSize:
      return "damaged header: buffer size out of range";
    case WrongKey:
      return "wrong key";
    case PlainChecksumMismatch:
      return "damaged data: checksum mismatch (decrypted data)";
    case CipherChecksumMismatch:
      return "checksum mismatch: the file is damaged or cut short";
    case InputTooLarge:
      return "too large: the format cannot hold files of 2 GiB (2147483648 bytes) or more";
    case NameTooLong:
      return "name too long: a container records at most 256 bytes";
    case HeaderCutShort:
      return "cut short inside its header";
    case NameLengthOutOfRange:
      return "damaged header: name length out of range";
    case ChunkLengthOutOfRange:
      return "damaged data: chunk length out of range";
    case RecordCutShort:
      return "cut short inside its data";
    case OutOfMemory:
      return "out of memory";
    case OutputExists:
      return "the output name is taken; nothing was replaced";
    case Busy:
      return "the component is busy with another operation; nothing was done";
    case Stopped:
      return "the operation was stopped";
    case SameKey:
      return "the new key keys the cipher as the old one does; nothing was done";
    default:
      return "unknown result";
  }
}

// The code here is the operating system's error number, not a Result.
std::string system_error_message(std::int32_t code) {
  return platform::system_error_text(code);
}

}  // namespace quarnel
