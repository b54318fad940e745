#include "cli/interruption.h"

#include <quarnel/unfinished_outputs.h>

#include <cstdlib>
#include <iterator>
#include <optional>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>

#include <ctime>
#include <system_error>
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

namespace {

// The run's components, for the thread that stops them; set before that
// thread starts and cleared after it has ended.
std::vector<TQuarnel*> stopped_components;
std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{-1};

void stop_all() {
  stop_requested = true;
  for (TQuarnel* q : stopped_components) q->Stop();
}

}  // namespace

bool StopFilesOnInterrupt::requested() {
  return stop_requested;
}

int StopFilesOnInterrupt::signal() {
  return stop_signal;
}

#ifdef _WIN32

namespace {

std::atomic<bool> run_over{false};

// The console runs this on a thread of its own for each event.
BOOL WINAPI on_console_stop(DWORD) {
  if (stop_requested.exchange(true)) {
    quarnel::remove_unfinished_outputs();
    return FALSE;  // a second one: the default handler ends the program
  }
  stop_signal = 0;
  stop_all();
  const auto until = std::chrono::steady_clock::now() + kStopGrace;
  while (!run_over && std::chrono::steady_clock::now() < until) ::Sleep(20);
  if (run_over) return TRUE;  // the run tells how it ended, then ends the tool
  quarnel::remove_unfinished_outputs();
  return FALSE;
}

}  // namespace

StopFilesOnInterrupt::StopFilesOnInterrupt(std::vector<TQuarnel*> components) {
  stopped_components = std::move(components);
  ::SetConsoleCtrlHandler(on_console_stop, TRUE);  // called before the clean-up's handler
}

StopFilesOnInterrupt::~StopFilesOnInterrupt() {
  run_over = true;
  ::SetConsoleCtrlHandler(on_console_stop, FALSE);
}

void end_as_signalled(int) {
  quarnel::remove_unfinished_outputs();
  std::_Exit(130);
}

#else

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Ends the tool by `sig` from the waiting thread, which then unblocks it.
[[noreturn]] void end_now(int sig) {
  quarnel::remove_unfinished_outputs();
  ::signal(sig, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(sig);
  std::_Exit(128 + sig);  // not reached: the signal's default action ends the process
}

}  // namespace

StopFilesOnInterrupt::StopFilesOnInterrupt(std::vector<TQuarnel*> components) {
  stopped_components = std::move(components);
  // A signal the caller set to be ignored (nohup) stays ignored.
  sigset_t wanted;
  sigemptyset(&wanted);
  for (int sig : kStopSignals) {
    struct sigaction now = {};
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&wanted, sig);
  }
  ::pthread_sigmask(SIG_BLOCK, &wanted, &saved_mask_);
  try {
    waiter_ = std::thread([this, wanted] {
      std::chrono::steady_clock::time_point stopped_at;
      while (!finished_) {
        const struct timespec a_while = {0, 50'000'000};
        const int sig = ::sigtimedwait(&wanted, nullptr, &a_while);
        if (sig > 0 && stop_signal < 0) {
          stop_signal = sig;
          stopped_at = std::chrono::steady_clock::now();
          stop_all();
        } else if (sig > 0) {
          end_now(sig);
        } else if (stop_signal > 0 && std::chrono::steady_clock::now() - stopped_at > kStopGrace) {
          end_now(stop_signal);
        }
      }
    });
  } catch (const std::system_error&) {
    // No thread to wait: an interrupt ends the program as it did.
    ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
}

StopFilesOnInterrupt::~StopFilesOnInterrupt() {
  if (!waiter_.joinable()) return;
  finished_ = true;
  waiter_.join();
  stopped_components.clear();
  ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

void end_as_signalled(int sig) {
  quarnel::remove_unfinished_outputs();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  std::_Exit(128 + sig);
}

#endif

}  // namespace quarnel::cli
