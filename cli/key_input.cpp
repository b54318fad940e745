#include "cli/key_input.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace quarnel::cli {
namespace {

void strip_line_ending(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

#ifdef _WIN32

std::optional<std::string> ask(const char* prompt, std::string& error) {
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
  char c;
  DWORD got;
  while (::ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
  ::SetConsoleMode(in, mode);
  ::WriteFile(out, "\r\n", 2, &written, nullptr);
  ::CloseHandle(in);
  ::CloseHandle(out);
  strip_line_ending(line);
  return line;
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

std::optional<std::string> ask(const char* prompt, std::string& error) {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = "no key: there is no terminal to ask; use --key-file or QUARNEL_KEY";
    return std::nullopt;
  }
  struct termios settings;
  const bool is_tty = ::tcgetattr(fd, &settings) == 0;
  if (is_tty) {
    saved_settings = settings;
    tty_fd = fd;
    ::signal(SIGINT, restore_and_reraise);
    ::signal(SIGTERM, restore_and_reraise);
    ::signal(SIGHUP, restore_and_reraise);
    struct termios quiet = settings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  if (::write(fd, prompt, std::char_traits<char>::length(prompt)) < 0) {
    // Nothing to do: the prompt is a courtesy.
  }
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  if (is_tty) {
    ::tcsetattr(fd, TCSAFLUSH, &saved_settings);
    tty_fd = -1;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
  }
  ::close(fd);
  strip_line_ending(line);
  return line;
}

#endif

}  // namespace

void wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

std::optional<std::string> read_key(const std::optional<std::string>& key_file, bool confirm,
                                    std::string& error) {
  if (key_file) {
    std::ifstream f(*key_file, std::ios::binary);
    std::string line;
    if (!f || (!std::getline(f, line) && !f.eof())) {
      error = "cannot read key file \"" + *key_file + "\"";
      return std::nullopt;
    }
    strip_line_ending(line);
    return line;
  }
  if (const char* env = std::getenv("QUARNEL_KEY")) return std::string(env);
  auto first = ask("Key: ", error);
  if (!first || !confirm) return first;
  auto second = ask("Repeat key: ", error);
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

}  // namespace quarnel::cli
