#include "cli/interruption.h"

#include "platform/unfinished_files.h"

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
  platform::remove_unfinished_files();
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

void on_signal(int sig) {
  platform::remove_unfinished_files();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

CleanUpOnInterrupt::CleanUpOnInterrupt() {
  for (int sig : kSignals) ::signal(sig, on_signal);
}

CleanUpOnInterrupt::~CleanUpOnInterrupt() {
  for (int sig : kSignals) ::signal(sig, SIG_DFL);
}

#endif

}  // namespace quarnel::cli
