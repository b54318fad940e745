// What the fuzz targets share: a check that traps, a reader of the input's
// bytes as choices, and a work folder of the process's own.
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#else
#include <process.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace quarnel::testkit {

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Takes choices from the front of the input; what is left is the data.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
  std::uint8_t byte() {
    if (left_ == 0) return 0;
    --left_;
    return *p_++;
  }
  std::uint32_t u16() { return byte() | static_cast<std::uint32_t>(byte()) << 8; }
  std::string text(std::size_t most) {
    const std::size_t n = std::min<std::size_t>(byte() % (most + 1), left_);
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    left_ -= n;
    return s;
  }
  const std::uint8_t* rest() const { return p_; }
  std::size_t rest_size() const { return left_; }

 private:
  const std::uint8_t* p_;
  std::size_t left_;
};

inline long process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return ::getpid();
#endif
}

// One folder per process, "quarnel-fuzz-<pid><suffix>" in the temporary
// folder. Worker processes that libFuzzer ends (-fork, -jobs, a crash) leave
// theirs behind; whoever starts next removes those of processes now gone.
// The path is never destroyed: the clean-up at exit, registered while it is
// made, runs after the destructors of statics made later.
inline const std::filesystem::path& work_folder(const char* suffix = "") {
  namespace fs = std::filesystem;
  static constexpr const char* kFolderPrefix = "quarnel-fuzz-";
  static const fs::path* const folder = [suffix] {
    std::error_code ec;
#ifndef _WIN32
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(kFolderPrefix, 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + std::strlen(kFolderPrefix), nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
    }
#endif
    auto* p =
        new fs::path(fs::temp_directory_path() / (kFolderPrefix + std::to_string(process_id()) + suffix));
    fs::create_directories(*p);
    static const fs::path* made = p;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(*made, ignored);
    });
    return p;
  }();
  return *folder;
}

}  // namespace quarnel::testkit
