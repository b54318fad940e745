#include "cli/json_output.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cli/format_characters.h"
#include "cli/messages.h"
#include "cli/standard_streams.h"

namespace quarnel::cli {
namespace {

// The code point of the well-formed UTF-8 sequence at `s[i]` and its
// length; 0 for a byte that begins none (a stray continuation byte, an
// overlong form, a surrogate, a value above U+10FFFF, a sequence cut short).
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& c) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (b(i + 1) < low || b(i + 1) > high) return 0;
  c = lead & (0x7F >> n);
  c = (c << 6) | (b(i + 1) & 0x3F);
  for (std::size_t k = 2; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  return n;
}

void append_escape(std::string& out, char32_t c) {
  char u[16];
  if (c > 0xFFFF) {
    const char32_t v = c - 0x10000;
    std::snprintf(u, sizeof u, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (v >> 10)),
                  static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
  } else {
    std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned>(c));
  }
  out += u;
}

bool escaped(char32_t c) {
  // ASCII holds no format character: most names and texts are decided
  // without the table.
  if (c < 0x80) return c < 0x20 || c == 0x7F;
  return c <= 0x9F || c == 0x2028 || c == 0x2029 || is_format_character(c);
}

std::mutex output_lock;
int output_error = 0;  // under output_lock

}  // namespace

std::string json_string(std::string_view bytes, bool* well_formed) {
  std::string out = "\"";
  out.reserve(bytes.size() + 2);
  bool all_good = true;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    const std::size_t n = decode_utf8(bytes, i, c);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for the one byte
      all_good = false;
      ++i;
      continue;
    }
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (escaped(c)) {
      append_escape(out, c);
    } else if (n == 1) {
      out += static_cast<char>(c);
    } else {
      out.append(bytes.substr(i, n));
    }
    i += n;
  }
  if (well_formed) *well_formed = all_good;
  return out + "\"";
}

std::string hex_bytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (const char ch : bytes) {
    const auto v = static_cast<unsigned char>(ch);
    out += kDigits[v >> 4];
    out += kDigits[v & 15];
  }
  return out;
}

void JsonObject::key(const char* k) {
  // Keys are this code's own snake-case names, which need no escape.
  if (!body_.empty()) body_ += ", ";
  body_ += '"';
  body_ += k;
  body_ += "\": ";
}

JsonObject& JsonObject::text(const char* k, std::string_view value) {
  key(k);
  body_ += json_string(value);
  return *this;
}

JsonObject& JsonObject::text_or_null(const char* k, const std::optional<std::string>& value) {
  return value ? text(k, *value) : null(k);
}

JsonObject& JsonObject::name(const char* k, std::string_view bytes) {
  bool well_formed = true;
  key(k);
  body_ += json_string(bytes, &well_formed);
  if (!well_formed) text((std::string(k) + "_bytes").c_str(), hex_bytes(bytes));
  return *this;
}

JsonObject& JsonObject::name_or_null(const char* k, const std::optional<std::string>& bytes) {
  return bytes ? name(k, *bytes) : null(k);
}

JsonObject& JsonObject::number(const char* k, std::int64_t value) {
  key(k);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::number_or_null(const char* k, const std::optional<std::int64_t>& value) {
  return value ? number(k, *value) : null(k);
}

JsonObject& JsonObject::real(const char* k, double value) {
  if (!std::isfinite(value)) return null(k);
  // The shortest form that reads back as the same number; "1e+20" is a
  // JSON number as it stands.
  char s[40];
  const auto [end, ec] = std::to_chars(s, s + sizeof s, value);
  key(k);
  body_.append(s, ec == std::errc() ? end : s);
  return *this;
}

JsonObject& JsonObject::boolean(const char* k, bool value) {
  key(k);
  body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::null(const char* k) {
  key(k);
  body_ += "null";
  return *this;
}

JsonObject& JsonObject::object(const char* k, const JsonObject& value) {
  key(k);
  body_ += value.str();
  return *this;
}

JsonObject& JsonObject::objects(const char* k, const std::vector<JsonObject>& values) {
  key(k);
  body_ += "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) body_ += ", ";
    body_ += values[i].str();
  }
  body_ += "]";
  return *this;
}

namespace {

void write_lines(const std::string& lines) {
  const std::lock_guard<std::mutex> hold(output_lock);
  if (output_error != 0) return;
  if (standard_stream_closed(1)) {
    output_error = EBADF;
    return;
  }
  std::size_t done = 0;
  while (done < lines.size()) {
#ifdef _WIN32
    const int n = ::_write(1, lines.data() + done, static_cast<unsigned>(lines.size() - done));
#else
    const ssize_t n = ::write(1, lines.data() + done, lines.size() - done);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      output_error = n < 0 ? errno : ENOSPC;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void write_json_line(const JsonObject& object) {
  write_lines(object.str() + "\n");
}

void JsonLines::add(const JsonObject& object) {
  lines_ += object.str();
  lines_ += '\n';
}

void JsonLines::write() {
  if (lines_.empty()) return;
  write_lines(lines_);
  lines_.clear();
}

int json_output_failed() {
  const std::lock_guard<std::mutex> hold(output_lock);
  return output_error;
}

int json_exit_status(int status) {
  const int error = json_output_failed();
  if (error == 0) return status;
  print_error(std::string("standard output: the JSON results could not be written: ") +
              (error == EBADF && standard_stream_closed(1) ? "it is closed" : std::strerror(error)));
  return status != 0 ? status : 2;
}

}  // namespace quarnel::cli
