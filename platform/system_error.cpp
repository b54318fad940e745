/*
 * Keeps one error code per thread and turns codes into text. A failing service calls failed, which
 * fetches the system's current code and passes it to record_system_error; the slot accepts a code
 * only while it holds 0, so the first one stays until clear_system_error runs. system_error_text
 * does not touch that slot and works on whatever code it is given.
 */
#include "platform/system_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace quarnel::platform {
namespace {

thread_local std::int32_t recorded = 0;

#ifndef _WIN32
// strerror_r comes in two forms: XSI returns an int and fills the area, GNU
// returns the text (which may or may not be in the area).
[[maybe_unused]] const char* text_of(int result, const char* area) {
  // Null on a nonzero result sends system_error_text to its numeric wording instead of an area
  // that may hold no message.
  return result == 0 ? area : nullptr;
}
[[maybe_unused]] const char* text_of(const char* result, const char*) {
  return result;
}
#endif

}  // namespace

std::int32_t current_system_error() {
#ifdef _WIN32
  return static_cast<std::int32_t>(::GetLastError());
#else
  return errno;
#endif
}

std::int32_t name_too_long_error() {
#ifdef _WIN32
  return ERROR_FILENAME_EXCED_RANGE;
#else
  return ENAMETOOLONG;
#endif
}

std::int32_t no_such_file_error() {
#ifdef _WIN32
  return ERROR_FILE_NOT_FOUND;
#else
  return ENOENT;
#endif
}

std::int32_t is_a_folder_error() {
#ifdef _WIN32
  return ERROR_ACCESS_DENIED;
#else
  return EISDIR;
#endif
}

void record_system_error(std::int32_t code) {
  if (recorded == 0) recorded = code;
}

bool failed() {
  record_system_error(current_system_error());
  return false;
}

std::int32_t recorded_system_error() {
  return recorded;
}

void clear_system_error() {
  recorded = 0;
}

std::string system_error_text(std::int32_t code) {
  if (code == 0) return {};
#ifdef _WIN32
  wchar_t* words = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through this
  // parameter, hence the cast; LocalFree below releases it. IGNORE_INSERTS leaves sequences such
  // as %1 alone, as no arguments are passed to fill them.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::string text;
  if (n > 0 && words != nullptr) {
    // The first conversion only measures. Because the length n is passed explicitly, the count
    // includes no terminating null.
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, words, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      text.resize(static_cast<std::size_t>(bytes));
      ::WideCharToMultiByte(CP_UTF8, 0, words, static_cast<int>(n), text.data(), bytes, nullptr, nullptr);
    }
  }
  if (words != nullptr) ::LocalFree(words);
  // The system's text ends in a full stop and a line break.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "system error " + std::to_string(static_cast<unsigned long>(code));
  return text;
#else
  char area[256] = "";
  // The return type of strerror_r selects the text_of overload, so this line compiles against
  // either form.
  const char* text = text_of(::strerror_r(code, area, sizeof area), area);
  if (text == nullptr || *text == '\0') return "system error " + std::to_string(code);
  return text;
#endif
}

}  // namespace quarnel::platform
