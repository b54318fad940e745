#include "cli/key_input.h"

#include <quarnel/key_text.h>
#include <quarnel/limits.h>
#include <quarnel/result.h>
#include <quarnel/wipe.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

#include "cli/interruption.h"
#include "cli/messages.h"
#include "cli/shown_name.h"
#include "cli/support/console_text.h"
#include "cli/terminal.h"

namespace quarnel::cli {
namespace {

// Removes one line ending: LF, CR LF or CR.
void strip_line_ending(std::string& line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

// Room for the longest line read from a terminal or a key file, taken once,
// so that the text is never moved and no copy is left behind.
constexpr std::size_t kKeyRoom = 4096;

#ifdef _WIN32

// The console gives the line as bytes of its input code page: the key is
// their text, and those bytes go to `console_bytes`, the form earlier
// versions of the tool took.
std::optional<std::string> ask(const char* prompt, std::string& error, std::string* console_bytes) {
  const HANDLE in = ::CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE out =
      ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !::GetConsoleMode(in, &mode)) {
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    error = "no key: there is no terminal to ask; use --key-file or QUARNEL_KEY";
    return std::nullopt;
  }
  DWORD written;
  ::WriteFile(out, prompt, static_cast<DWORD>(std::char_traits<char>::length(prompt)), &written, nullptr);
  ::SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::string line;
  line.reserve(kKeyRoom);
  char c;
  DWORD got;
  while (::ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n' && line.size() < kKeyRoom) line += c;
  c = 0;
  ::SetConsoleMode(in, mode);
  ::WriteFile(out, "\r\n", 2, &written, nullptr);
  ::CloseHandle(in);
  ::CloseHandle(out);
  strip_line_ending(line);
  const unsigned code_page = support::console_input_code_page();
  std::optional<std::string> text = support::code_page_text(line, code_page);
  if (!text) return line;  // as the bytes came: the key rule takes bytes that are no text as they are
  if (console_bytes != nullptr) {
    if (std::optional<std::string> bytes = support::code_page_bytes(*text, code_page)) {
      console_bytes->swap(*bytes);
      wipe(*bytes);
    }
  }
  wipe(line);
  return text;
}

#else

// The terminal's settings while echo is off, so that an interrupt restores them.
int tty_fd = -1;
struct termios saved_settings;

void restore_and_reraise(int sig) {
  if (tty_fd >= 0) ::tcsetattr(tty_fd, TCSAFLUSH, &saved_settings);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// A terminal gives the line as the bytes its user typed; none of them has
// another form.
std::optional<std::string> ask(const char* prompt, std::string& error, std::string*) {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = "no key: there is no terminal to ask; use --key-file or QUARNEL_KEY";
    return std::nullopt;
  }
  struct termios settings;
  const bool is_tty = ::tcgetattr(fd, &settings) == 0;
  // While echo is off, an interrupt restores the terminal first.
  std::optional<InterruptsCaught> interrupts;
  if (is_tty) {
    saved_settings = settings;
    tty_fd = fd;
    interrupts.emplace(restore_and_reraise);
    struct termios quiet = settings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  if (::write(fd, prompt, std::char_traits<char>::length(prompt)) < 0) {
    // Nothing to do: the prompt is a courtesy.
  }
  std::string line;
  line.reserve(kKeyRoom);
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n' && line.size() < kKeyRoom) line += c;
  c = 0;
  if (is_tty) {
    ::tcsetattr(fd, TCSAFLUSH, &saved_settings);
    tty_fd = -1;
    interrupts.reset();
  }
  ::close(fd);
  strip_line_ending(line);
  return line;
}

#endif

}  // namespace

void wipe(std::string& secret) {
  quarnel::wipe(secret.data(), secret.size());
  secret.clear();
}

void keep_out_of_core_dumps() {
#ifndef _WIN32
#ifdef __linux__
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  struct rlimit none = {0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
#endif
}

namespace {

// The system's error code of the call that just failed.
std::int32_t last_error() {
#ifdef _WIN32
  return static_cast<std::int32_t>(::GetLastError());
#else
  return errno;
#endif
}

// A key file open for raw reads: standard input ("-"), which stays open,
// or a named file, closed when done with.
class KeyFileReader {
 public:
  KeyFileReader() = default;
  KeyFileReader(const KeyFileReader&) = delete;
  KeyFileReader& operator=(const KeyFileReader&) = delete;
  ~KeyFileReader() { close(); }

  // False, with the system's error for last_error, when it cannot be opened.
  bool open(const std::string& path, bool from_stdin);
  // Reads up to `count` bytes into `area`: how many (0 at the end of the
  // file), or -1 when the read fails, with the system's error in `failed`.
  long long read(char* area, std::size_t count, std::int32_t& failed);
  void close();

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  bool owned_ = false;  // opened here, so closed here
};

#ifdef _WIN32

bool KeyFileReader::open(const std::string& path, bool from_stdin) {
  handle_ = from_stdin ? ::GetStdHandle(STD_INPUT_HANDLE)
                       : ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool opened = handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  owned_ = opened && !from_stdin;
  return opened;
}

long long KeyFileReader::read(char* area, std::size_t count, std::int32_t& failed) {
  DWORD got = 0;
  if (!::ReadFile(handle_, area, static_cast<DWORD>(count), &got, nullptr)) {
    failed = last_error();
    return -1;
  }
  return got;
}

void KeyFileReader::close() {
  if (owned_) ::CloseHandle(handle_);
  owned_ = false;
}

#else

bool KeyFileReader::open(const std::string& path, bool from_stdin) {
  fd_ = from_stdin ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  owned_ = fd_ >= 0 && !from_stdin;
  return fd_ >= 0;
}

long long KeyFileReader::read(char* area, std::size_t count, std::int32_t& failed) {
  for (;;) {
    const ssize_t got = ::read(fd_, area, count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = last_error();
    return got;
  }
}

void KeyFileReader::close() {
  if (owned_) ::close(fd_);
  owned_ = false;
}

#endif

// Reads into `area` until the first line end, the end of the file or the
// end of `area`; `filled` bytes of it are then read. The system's error of
// a failed read, else 0.
std::int32_t read_first_line(KeyFileReader& file, std::string& area, std::size_t& filled) {
  std::int32_t failed = 0;
  while (filled < area.size() && area.find('\n') >= filled) {
    const long long got = file.read(area.data() + filled, area.size() - filled, failed);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return failed;
}

// The first line of a key file, read in one bounded pass of raw reads.
// "-" is standard input, which is read but stays open.
std::optional<std::string> read_key_file(const std::string& path, std::string& error) {
  const bool from_stdin = path == "-";
  // A key typed there would be shown: the terminal's own prompt hides it.
  if (from_stdin && is_terminal(0)) {
    error =
        "--key-file - reads standard input, which is a terminal; without --key-file the key is asked "
        "there without echo";
    return std::nullopt;
  }
  KeyFileReader file;
  if (!file.open(path, from_stdin)) {
    error = "cannot read key file " + quoted(path) + ": " + quarnel::system_error_message(last_error());
    return std::nullopt;
  }
  std::string area(kKeyFileLimit, '\0');
  std::size_t filled = 0;
  const std::int32_t failed = read_first_line(file, area, filled);
  file.close();
  std::optional<std::string> key;
  const std::size_t end = area.find('\n');
  if (failed != 0) {
    error = "cannot read key file " + quoted(path) + ": " + quarnel::system_error_message(failed);
  } else if (end >= filled && filled == area.size()) {
    error = "key file " + quoted(path) + " has no line end within its first " +
            std::to_string(kKeyFileLimit) + " bytes; a key is one short line";
  } else {
    key.emplace();
    key->reserve(kKeyFileLimit);
    // Editors may begin a UTF-8 text with a byte order mark; it is no part of the key.
    const std::size_t line = std::min(end, filled) + (end < filled ? 1 : 0);
    const std::size_t from = area.compare(0, 3, "\xef\xbb\xbf") == 0 && line >= 3 ? 3 : 0;
    key->assign(area, from, line - from);
    strip_line_ending(*key);
  }
  wipe(area);
  return key;
}

// QUARNEL_KEY, without one line ending; the variable's text is then wiped
// and removed, so that it lingers neither in memory nor in a child.
std::optional<std::string> take_environment_key() {
  char* env = std::getenv("QUARNEL_KEY");
  if (env == nullptr) return std::nullopt;
  std::string key;
  const std::size_t n = std::strlen(env);
  key.reserve(std::max(n, kKeyRoom));
  key.assign(env, n);
  quarnel::wipe(env, n);
#ifdef _WIN32
  ::_putenv("QUARNEL_KEY=");
#else
  ::unsetenv("QUARNEL_KEY");
#endif
  strip_line_ending(key);
  return key;
}

// Whether the cipher takes less than the whole key: more than
// kMaxKeyLength bytes in the key rule's form, which for a text taken in
// Windows-1252 is one byte for each character.
bool key_is_cut(const std::string& key) {
  KeyTextForms forms = key_text_forms(key);
  const bool windows_1252 = !forms.second.empty();
  wipe(forms.key);
  wipe(forms.second);
  if (!windows_1252) return key.size() > kMaxKeyLength;
  const auto characters = std::count_if(key.begin(), key.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // not a UTF-8 continuation byte
  });
  return static_cast<std::size_t>(characters) > kMaxKeyLength;
}

}  // namespace

std::optional<std::string> read_key(const std::optional<std::string>& key_file, bool confirm,
                                    std::string& error, std::string* console_bytes) {
  if (key_file) return read_key_file(*key_file, error);
  if (auto env = take_environment_key()) return env;
  auto first = ask("Key: ", error, console_bytes);
  if (!first || !confirm) return first;
  auto second = ask("Repeat key: ", error, nullptr);
  if (!second) {
    wipe(*first);
    return std::nullopt;
  }
  const bool same = *first == *second;
  wipe(*second);
  if (!same) {
    wipe(*first);
    error = "the two keys differ";
    return std::nullopt;
  }
  return first;
}

std::optional<std::string> take_key(const Options& o, bool confirm, ConsoleKeyForm* console) {
  keep_out_of_core_dumps();
  std::string error;
  std::string console_bytes;
  auto key = read_key(o.key_file, confirm, error, console != nullptr ? &console_bytes : nullptr);
  if (key && console != nullptr && !console_bytes.empty()) console->set(*key, console_bytes);
  wipe(console_bytes);
  if (!key) {
    print_error(error);
    return std::nullopt;
  }
  const std::size_t used = std::min(key->size(), kMaxKeyLength);
  if (std::all_of(key->begin(), key->begin() + static_cast<std::ptrdiff_t>(used),
                  [](char c) { return c == 0; })) {
    print_error(key->empty() ? "empty key: a key needs at least one character"
                             : "the key is only NUL bytes, which is the same cipher key as the empty key");
    wipe(*key);
    return std::nullopt;
  }
  if (key_is_cut(*key))
    print_warning("the key is longer than " + std::to_string(kMaxKeyLength) + " characters; only the first " +
                  std::to_string(kMaxKeyLength) + " are used");
  return key;
}

}  // namespace quarnel::cli
