#include "cli/messages.h"

#include <cstdio>

#include <quarnel/result.h>

namespace quarnel::cli {

std::string quoted(const std::string& path) {
  std::string s = "\"";
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      s += "\\x";
      s += kHex[c >> 4];
      s += kHex[c & 15];
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

std::string result_message(std::int32_t code, const std::string& input, const std::string& output) {
  const std::string in = quoted(input), out = quoted(output);
  switch (code) {
    case Ok: return "done";
    case CannotOpenInput: return "cannot open or read " + in + ", or it changed while it was read";
    case CannotCreateOutput: return "cannot create or write output " + out;
    case NotAContainer: return in + " is not a container";
    case BadBufferSize: return "damaged header: buffer size out of range in " + in;
    case WrongKey: return "wrong key for " + in;
    case PlainChecksumMismatch: return "damaged data: checksum mismatch in " + in + " (decrypted data)";
    case CipherChecksumMismatch: return "damaged data: checksum mismatch in " + in + " (stored data)";
    case InputTooLarge: return in + " is too large: a container holds at most 2147483647 bytes";
    case NameTooLong: return "input name " + in + " is too long: a container records at most 256 bytes";
    case HeaderCutShort: return in + " is cut short inside its header";
    case NameLengthOutOfRange: return "damaged header: name length out of range in " + in;
    case ChunkLengthOutOfRange: return "damaged data: chunk length out of range in " + in;
    case RecordCutShort: return in + " is cut short inside its data";
    case OutOfMemory: return "out of memory";
    default: return "failed with result " + std::to_string(code);
  }
}

void print_error(const std::string& line) { std::fprintf(stderr, "quarnel: error: %s\n", line.c_str()); }

void print_warning(const std::string& line) { std::fprintf(stderr, "quarnel: warning: %s\n", line.c_str()); }

}  // namespace quarnel::cli
