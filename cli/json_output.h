// Results for programs: one JSON object a line on standard output. Every
// string is written so that no reader's terminal, log or parser can be
// driven by it: control characters, the line and paragraph separators and
// every format character are escapes, and bytes that are no UTF-8 are
// U+FFFD, with the exact bytes beside them in hex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::cli {

// `bytes` as a JSON string, quotes included. Each byte that is not part of
// a well-formed UTF-8 sequence becomes U+FFFD; `"` and `\` are escaped,
// and so are C0, DEL, C1, U+2028, U+2029 and every format character (as
// \uXXXX, a pair of them above U+FFFF). `well_formed`, when given, tells
// whether every byte was part of a well-formed sequence.
std::string json_string(std::string_view bytes, bool* well_formed = nullptr);

// The bytes in lowercase hexadecimal, two digits each.
std::string hex_bytes(std::string_view bytes);

// One JSON object, its fields in the order they are added.
class JsonObject {
 public:
  JsonObject& text(const char* key, std::string_view value);
  JsonObject& text_or_null(const char* key, const std::optional<std::string>& value);  // null when none
  // A path or a name: a string, and beside it `KEY_bytes` with the exact
  // bytes in hex when they are not all UTF-8.
  JsonObject& name(const char* key, std::string_view bytes);
  JsonObject& name_or_null(const char* key, const std::optional<std::string>& bytes);  // null when none
  JsonObject& number(const char* key, std::int64_t value);
  JsonObject& number_or_null(const char* key, const std::optional<std::int64_t>& value);
  JsonObject& real(const char* key, double value);  // null when not finite
  JsonObject& boolean(const char* key, bool value);
  JsonObject& null(const char* key);
  JsonObject& object(const char* key, const JsonObject& value);
  JsonObject& objects(const char* key, const std::vector<JsonObject>& values);  // an array of them

  std::string str() const { return "{" + body_ + "}"; }

 private:
  void key(const char* k);
  std::string body_;
};

// Writes the object and a line feed on standard output in one write, whole
// lines never mixed between threads. After a write that failed (or with a
// standard output that was closed) nothing more is written, and
// json_output_failed says so.
void write_json_line(const JsonObject& object);

// Whole lines gathered to go out together, as write_json_line writes one:
// the results of files that end at the same moment cost one write.
class JsonLines {
 public:
  void add(const JsonObject& object);
  void write();  // and empty again
  bool empty() const { return lines_.empty(); }

 private:
  std::string lines_;
};

// The system's error of the first failed write; 0 when every line went out.
// A standard output closed when the tool started counts as EBADF.
int json_output_failed();

// The exit status of a --json command: `status`, or when that is 0 and a
// line could not be written, 2 after a line on standard error that says so.
int json_exit_status(int status);

}  // namespace quarnel::cli
