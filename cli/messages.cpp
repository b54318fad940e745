#include "cli/messages.h"

#include <quarnel/result.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "cli/terminal_progress.h"

namespace quarnel::cli {

std::string quoted(const std::string& path) {
  std::string s = "\"";
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape = [&](unsigned char c) {
    s += "\\x";
    s += kHex[c >> 4];
    s += kHex[c & 15];
  };
  // The length of a well-formed UTF-8 sequence at `i`, or 0.
  auto sequence_at = [&](std::size_t i) -> std::size_t {
    const auto c = static_cast<unsigned char>(path[i]);
    const std::size_t n = c >= 0xc2 && c <= 0xdf   ? 2
                          : c >= 0xe0 && c <= 0xef ? 3
                          : c >= 0xf0 && c <= 0xf4 ? 4
                                                   : 0;
    if (n == 0 || i + n > path.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(path[i + k]) & 0xc0) != 0x80) return 0;
    return n;
  };
  for (std::size_t i = 0; i < path.size();) {
    const auto c = static_cast<unsigned char>(path[i]);
    const std::size_t n = sequence_at(i);
    if (n > 1) {
      // A character; the C1 controls U+0080 to U+009F are escaped.
      const bool control = c == 0xc2 && static_cast<unsigned char>(path[i + 1]) <= 0x9f;
      for (std::size_t k = 0; k < n; ++k) {
        if (control) {
          escape(static_cast<unsigned char>(path[i + k]));
        } else {
          s += path[i + k];
        }
      }
      i += n;
      continue;
    }
    // A single byte: C0, DEL and the raw C1 bytes, which some terminals obey,
    // are escaped.
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f)) {
      escape(c);
    } else {
      s += static_cast<char>(c);
    }
    ++i;
  }
  return s + "\"";
}

std::string result_message(std::int32_t code, const std::string& input, const std::string& output,
                           std::int32_t system_error) {
  // Creating or writing the output is about the output; everything else
  // about the input.
  const bool about_output = code == CannotCreateOutput || code == OutputExists;
  const std::string& concerned = about_output ? output : input;
  if (system_error != 0) {
    const std::string reason = quarnel::system_error_message(system_error);
    if (code == CannotOpenInput) return quoted(concerned) + ": cannot open or read the input: " + reason;
    if (code == CannotCreateOutput)
      return quoted(concerned) + ": cannot create or write the output: " + reason;
    return quoted(concerned) + ": " + quarnel::result_message(code) + ": " + reason;
  }
  if (code == CannotOpenInput) return quoted(concerned) + ": the input changed while it was read";
  return quoted(concerned) + ": " + quarnel::result_message(code);
}

namespace {

std::atomic<TerminalProgress*> line_writer{nullptr};
std::mutex line_lock;

void print_line(const char* prefix, const std::string& text) {
  const std::string line = std::string("quarnel: ") + prefix + text + "\n";
  const std::lock_guard<std::mutex> hold(line_lock);
  if (TerminalProgress* bar = line_writer.load()) {
    bar->write_line(line);
  } else {
    std::fputs(line.c_str(), stderr);
  }
}

}  // namespace

void set_line_writer(TerminalProgress* bar) {
  const std::lock_guard<std::mutex> hold(line_lock);
  line_writer.store(bar);
}

void print_error(const std::string& line) {
  print_line("error: ", line);
}

void print_warning(const std::string& line) {
  print_line("warning: ", line);
}

void print_note(const std::string& line) {
  print_line("", line);
}

}  // namespace quarnel::cli
