#include "cli/stop_request.h"

#include <atomic>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#endif

namespace quarnel::cli {
namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD) {
  stop_requested = true;
  return TRUE;  // handled: the search stops by itself
}
#else
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_signal(int) {
  stop_requested = true;
}
#endif

}  // namespace

StopOnInterrupt::StopOnInterrupt() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  // No SA_RESTART: a read of standard input that is waiting returns, so
  // that the search notices the request.
  // A signal the caller set to be ignored (nohup) stays ignored.
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) {
    struct sigaction before = {};
    if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
#endif
}

StopOnInterrupt::~StopOnInterrupt() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
#else
  for (int sig : kSignals) {
    struct sigaction now = {};
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == on_signal) ::signal(sig, SIG_DFL);
  }
#endif
}

bool StopOnInterrupt::requested() {
  return stop_requested;
}

}  // namespace quarnel::cli
