#include "cli/messages.h"

#include <quarnel/result.h>

#include <cstdio>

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
  // Creating or writing the output is about the output; everything else
  // about the input.
  const std::string& concerned = code == CannotCreateOutput ? output : input;
  return quoted(concerned) + ": " + quarnel::result_message(code);
}

void print_error(const std::string& line) {
  std::fprintf(stderr, "quarnel: error: %s\n", line.c_str());
}

void print_warning(const std::string& line) {
  std::fprintf(stderr, "quarnel: warning: %s\n", line.c_str());
}

}  // namespace quarnel::cli
