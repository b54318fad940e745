#include "cli/interruption.h"

#include <quarnel/unfinished_outputs.h>

#include <iterator>
#include <optional>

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

InterruptsCaught::InterruptsCaught(void (*handler)(int)) {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], nullptr, &before_[i]);
    if (before_[i].sa_handler == SIG_IGN) continue;
    struct sigaction caught {};
    caught.sa_handler = handler;
    ::sigemptyset(&caught.sa_mask);
    ::sigaction(kSignals[i], &caught, nullptr);
  }
}

InterruptsCaught::~InterruptsCaught() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &before_[i], nullptr);
}

namespace {

std::optional<InterruptsCaught> caught;

void on_signal(int sig) {
  quarnel::remove_unfinished_outputs();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

CleanUpOnInterrupt::CleanUpOnInterrupt() {
  caught.emplace(on_signal);
}

CleanUpOnInterrupt::~CleanUpOnInterrupt() {
  caught.reset();
}

#endif

}  // namespace quarnel::cli
