#include "cli/stop_request.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>

#include <ctime>
#include <system_error>
#endif

namespace quarnel::cli {
namespace {

std::atomic<bool> stop_requested{false};

#ifdef _WIN32
BOOL WINAPI on_console_event(DWORD) {
  stop_requested = true;
  return TRUE;  // handled: the search stops by itself
}
#else
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

}  // namespace

#ifdef _WIN32

StopOnInterrupt::StopOnInterrupt() {
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopOnInterrupt::~StopOnInterrupt() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
}

#else

StopOnInterrupt::StopOnInterrupt() {
  // A signal the caller set to be ignored (nohup) stays ignored.
  sigset_t wanted;
  sigemptyset(&wanted);
  for (int sig : kSignals) {
    struct sigaction now = {};
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&wanted, sig);
  }
  ::pthread_sigmask(SIG_BLOCK, &wanted, &saved_mask_);
  try {
    waiter_ = std::thread([this, wanted] {
      while (!finished_) {
        const struct timespec a_while = {0, 200'000'000};
        if (::sigtimedwait(&wanted, nullptr, &a_while) > 0) stop_requested = true;
      }
    });
  } catch (const std::system_error&) {
    // No thread to wait: an interrupt ends the program as it would have.
    ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
}

StopOnInterrupt::~StopOnInterrupt() {
  if (!waiter_.joinable()) return;
  finished_ = true;
  waiter_.join();
  ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

#endif

bool StopOnInterrupt::requested() {
  return stop_requested;
}

}  // namespace quarnel::cli
