#include "cli/fold_probe.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

// The interrupts held back while it lives: one that comes meanwhile ends
// the tool once the probe is gone.
class InterruptsHeld {
 public:
  InterruptsHeld() {
#ifndef _WIN32
    sigset_t held;
    ::sigemptyset(&held);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
#endif
  }
  ~InterruptsHeld() {
#ifndef _WIN32
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
#endif
  }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
#ifndef _WIN32
  sigset_t before_;
#endif
};

long process_id() {
#ifdef _WIN32
  return static_cast<long>(::GetCurrentProcessId());
#else
  return static_cast<long>(::getpid());
#endif
}

// A name no other probe, of this run or another, has at once.
std::u8string probe_stem() {
  static std::atomic<unsigned> made{0};
  const std::string stem =
      ".quarnel-probe-" + std::to_string(process_id()) + "-" + std::to_string(made++) + "-";
  return std::u8string(stem.begin(), stem.end());
}

// Whether a probe made in `folder` as `stem + made` is found as `stem +
// other`; none when the probe could not be made.
std::optional<bool> found_as(const fs::path& folder, const std::u8string& made, const std::u8string& other) {
  const InterruptsHeld held;
  const std::u8string stem = probe_stem();
  const fs::path probe = folder / fs::path(stem + made);
  std::error_code ec;
  if (!fs::create_directory(probe, ec) || ec) return std::nullopt;
  const bool found = fs::equivalent(probe, folder / fs::path(stem + other), ec) && !ec;
  fs::remove(probe, ec);
  return found;
}

}  // namespace

std::optional<NameFolding> probe_name_folding(const std::string& folder) {
  const fs::path at(folder.empty() ? "." : folder);
  const auto case_folded = found_as(at, u8"a", u8"A");
  if (!case_folded) return std::nullopt;
  const auto normalised = found_as(at, u8"\u00e9", u8"e\u0301");
  return NameFolding{*case_folded, normalised.value_or(true)};
}

}  // namespace quarnel::cli
