// Arbitrary bytes as a container: DecryptFile under a fixed key, to a named
// output and to the name the container records, and OriginalFileName.
// Besides what the sanitizers catch, it traps when an operation leaves the
// component holding a file or a buffer, returns a code outside the table,
// or leaves an output behind after a result that must leave none.
#ifndef _WIN32
#include <signal.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <quarnel/quarnel.h>
#include <quarnel/result.h>
#include "fuzz/fuzz_key.h"
#include "tests/inspector.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderPrefix = "quarnel-fuzz-";

// Worker processes that libFuzzer ends (-fork, -jobs, a crash) leave their
// folder behind; whoever starts next removes those of processes now gone.
// (The fuzzer runs on POSIX only; on Windows only the replay tests use this
// file, and they end normally.)
void remove_folders_of_ended_processes() {
#ifndef _WIN32
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + std::strlen(kFolderPrefix), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
  }
#endif
}

// One folder per process; every input starts it empty but for the container.
// The path is never destroyed: the clean-up at exit, registered while it is
// made, runs after the destructors of statics made later, so a static path
// would already be gone by then.
const fs::path& work_folder() {
  static const fs::path* const folder = [] {
    remove_folders_of_ended_processes();
    auto* p = new fs::path(fs::temp_directory_path() / (kFolderPrefix + std::to_string(::getpid())));
    fs::create_directories(*p);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(work_folder(), ec);
    });
    return p;
  }();
  return *folder;
}

void empty_folder_but(const fs::path& keep) {
  for (const auto& e : fs::directory_iterator(work_folder()))
    if (e.path() != keep) fs::remove_all(e.path());
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool leaves_output(std::int32_t r) {
  return r == quarnel::Ok || r == quarnel::PlainChecksumMismatch || r == quarnel::CipherChecksumMismatch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path in = work_folder() / "input.qrn";
  const fs::path out = work_folder() / "output";
  empty_folder_but(in);
  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  TQuarnel q;
  q.Key(quarnel::fuzz::kKey);
  const std::string name = q.OriginalFileName(in.string());
  check(name.size() <= 256 && QuarnelInspector::idle(q));

  const std::int32_t named = q.DecryptFile(in.string(), out.string());
  check(named >= quarnel::Ok && named <= quarnel::OutOfMemory && QuarnelInspector::idle(q));
  check(fs::exists(out) == leaves_output(named));
  empty_folder_but(in);

  TQuarnel r;
  r.Key(quarnel::fuzz::kKey);
  const std::int32_t stored = r.DecryptFile(in.string(), "");
  check(stored >= quarnel::Ok && stored <= quarnel::OutOfMemory && QuarnelInspector::idle(r));
  // Whatever the stored name says, the output stays in the container's folder.
  if (leaves_output(stored) && !r.OutputFileName().empty())
    check(fs::path(r.OutputFileName()).parent_path() == work_folder());
  return 0;
}
