#include "container/restored_name.h"

#include <optional>

#include "container/text_forms.h"
#include "platform/file_services.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace quarnel::container {
namespace {

// Whether this system's file names are UTF-8.
bool names_are_utf8() {
#ifdef _WIN32
  return ::GetACP() == CP_UTF8;
#else
  return true;
#endif
}

#ifdef _WIN32
// A UTF-8 name in the ANSI code page; nothing when a character has no byte
// there.
std::optional<std::string> ansi_of_utf8(const std::string& s) {
  const int wide =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), w.data(), wide);
  BOOL lost = FALSE;
  const int n =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), wide, nullptr, 0, nullptr, &lost);
  if (n <= 0 || lost) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), wide, out.data(), n, nullptr, &lost);
  if (lost) return std::nullopt;
  return out;
}
#endif

}  // namespace

std::string stored_form(const std::string& name) {
  if (!names_are_utf8()) return name;
  const auto chars = decode_utf8(name);
  if (!chars) return name;  // no UTF-8 name: its bytes as they stand
  std::string out;
  for (const char32_t c : *chars) {
    const auto b = byte_1252(c);
    if (!b) return name;
    out += static_cast<char>(*b);
  }
  // Windows-1252 bytes that happen to form UTF-8 of other characters
  // ("Ã©" gives C3 A9, which reads as "é") would restore under those: such
  // a name stays in UTF-8. An ASCII name is the same in both.
  if (out != name && is_utf8(out)) return name;
  return out;
}

std::string local_form(const std::string& stored) {
  if (names_are_utf8()) return is_utf8(stored) ? stored : utf8_of_1252(stored);
#ifdef _WIN32
  if (is_utf8(stored)) {
    if (auto ansi = ansi_of_utf8(stored)) return *ansi;
  }
#endif
  return stored;
}

std::string restored_name_beside(const std::string& container, const std::string& stored) {
  const std::string name = local_form(stored);
  const auto cut = name.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return {};
#ifdef _WIN32
  if (last.find(':') != std::string::npos) return {};  // a drive or a stream, not a file name
#endif
  return platform::folder_of(container) + last;
}

}  // namespace quarnel::container
