#include "cli/support/console_text.h"

#include <quarnel/wipe.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace quarnel::cli::support {

#ifdef _WIN32

namespace {

// UTF-16 from bytes in `code_page`, refusing bytes that are not valid
// there; the caller wipes it.
std::optional<std::wstring> wide_text(const std::string& bytes, unsigned code_page) {
  if (bytes.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                      static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        wide.data(), n);
  return wide;
}

// Bytes in `code_page` of UTF-16 text; nothing when a character has no
// byte of its own there (UTF-8 takes every character).
std::optional<std::string> narrow_text(const std::wstring& wide, unsigned code_page) {
  if (wide.empty()) return std::string();
  const bool utf8 = code_page == CP_UTF8;
  BOOL defaulted = FALSE;
  // UTF-8 takes neither the flag nor the question.
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL* asked = utf8 ? nullptr : &defaulted;
  const int n = ::WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr,
                                      0, nullptr, asked);
  if (n <= 0 || defaulted) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), bytes.data(), n,
                        nullptr, asked);
  if (defaulted) {
    quarnel::wipe(bytes.data(), bytes.size());
    return std::nullopt;
  }
  return bytes;
}

// Bytes of one code page in another, the text between them wiped.
std::optional<std::string> converted(const std::string& bytes, unsigned from, unsigned to) {
  std::optional<std::wstring> wide = wide_text(bytes, from);
  if (!wide) return std::nullopt;
  std::optional<std::string> out = narrow_text(*wide, to);
  quarnel::wipe(wide->data(), wide->size() * sizeof(wchar_t));
  return out;
}

}  // namespace

unsigned console_input_code_page() {
  return ::GetConsoleCP();
}

std::optional<std::string> code_page_bytes(const std::string& text, unsigned code_page) {
  if (code_page == 0) return std::nullopt;
  return converted(text, CP_UTF8, code_page);
}

std::optional<std::string> code_page_text(const std::string& bytes, unsigned code_page) {
  if (code_page == 0) return std::nullopt;
  return converted(bytes, code_page, CP_UTF8);
}

#else

unsigned console_input_code_page() {
  return 0;
}

std::optional<std::string> code_page_bytes(const std::string&, unsigned) {
  return std::nullopt;
}

std::optional<std::string> code_page_text(const std::string&, unsigned) {
  return std::nullopt;
}

#endif

}  // namespace quarnel::cli::support
