#include "cli/interruption.h"

#include <quarnel/system.h>

#include <iterator>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#endif

namespace quarnel::cli {

#ifdef _WIN32

namespace {
BOOL WINAPI on_console_event(DWORD) {
  quarnel::remove_unfinished_outputs();
  return FALSE;  // and let the default handler end the program
}
}  // namespace

CleanUpOnInterrupt::CleanUpOnInterrupt() {
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}
CleanUpOnInterrupt::~CleanUpOnInterrupt() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
}

#else

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction before[std::size(kSignals)];

void on_signal(int sig) {
  quarnel::remove_unfinished_outputs();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

// A signal the caller set to be ignored (nohup, trap '' INT) stays ignored:
// it would end nothing, so it needs no clean-up.
CleanUpOnInterrupt::CleanUpOnInterrupt() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], nullptr, &before[i]);
    if (before[i].sa_handler == SIG_IGN) continue;
    struct sigaction clean_up {};
    clean_up.sa_handler = on_signal;
    ::sigemptyset(&clean_up.sa_mask);
    ::sigaction(kSignals[i], &clean_up, nullptr);
  }
}

CleanUpOnInterrupt::~CleanUpOnInterrupt() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &before[i], nullptr);
}

#endif

}  // namespace quarnel::cli
