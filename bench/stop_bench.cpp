// How soon TQuarnel::Stop ends a running file operation: EncryptFile and
// DecryptFile (chained, chunks of 64 KiB) on a 256 MiB file, with
// ThreadCount 1 and 8, stopped from a second thread once the operation's
// plain bytes pass 5, 25, 50, 75 or 95 % of the file. An iteration's time
// is from the Stop call to the operation's return, the removal of its
// unfinished output included (manual time); each row's counter longest_ms
// is its longest iteration, `finished` counts the iterations whose last
// batch was already under way, which end with Ok, and the last line gives
// the longest of all rows, the figure a caller waits at worst.
//
// The files live in QUARNEL_COMPARE_DIR, else in /dev/shm, as for
// `./run bench files`. Pin the process to as many cores as the widest row
// uses (taskset -c 0-8: eight threads and the one that stops them), and
// give the machine's load beside the figures: the stop is looked at once a
// batch, so a busy machine stretches the time a batch takes.
#include <benchmark/benchmark.h>
#include <quarnel/quarnel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "ours.h"

using namespace quarnel_bench;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileSize = 256 * MiB;
constexpr const char* kKey = "stop latency";

// The plain file and its container, made once for every row.
struct Files {
  fs::path dir, plain, container, output;
  Files() {
    dir = fs::path(file_folder()) / ("quarnel-stop-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    plain = dir / "plain.bin";
    container = dir / "plain.qrn";
    output = dir / "out";
    const auto block = random_buffer(16 * MiB, 7);
    std::ofstream out(plain, std::ios::binary);
    for (std::size_t done = 0; done < kFileSize; done += block.size())
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    out.close();
    TQuarnel q;
    q.Key(kKey);
    q.CBCMode(true);
    q.BufferSize(65536);
    q.ThreadCount(0);
    if (q.EncryptFile(plain.string(), container.string()) != 0) std::fprintf(stderr, "no container made\n");
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The plain bytes the operation has done, for the thread that stops it.
class SeenBytes : public TByteProgress {
 public:
  void PlainBytes(std::int64_t done, std::int64_t) override { done_.store(done, std::memory_order_relaxed); }
  std::int64_t done() const { return done_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> done_{0};
};

struct Longest {
  double seconds = 0;
  std::string row;
};

void stopped_operation(benchmark::State& state, const std::string& row, const Files& files, bool encrypt,
                       int threads, int percent, Longest& longest_of_all) {
  using Clock = std::chrono::steady_clock;
  TQuarnel q;
  q.Key(kKey);
  q.CBCMode(true);
  q.BufferSize(65536);
  q.ThreadCount(threads);
  const std::int64_t at = static_cast<std::int64_t>(kFileSize) * percent / 100;
  double longest = 0;
  std::int64_t finished = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove(files.output, ec);
    SeenBytes seen;
    q.ByteProgress(&seen);
    std::atomic<bool> ended{false};
    Clock::time_point stopped_at;
    std::thread stopper([&] {
      while (seen.done() < at && !ended.load()) std::this_thread::yield();
      stopped_at = Clock::now();
      q.Stop();
    });
    const std::int32_t r = encrypt ? q.EncryptFile(files.plain.string(), files.output.string())
                                   : q.DecryptFile(files.container.string(), files.output.string());
    const Clock::time_point returned = Clock::now();
    ended = true;
    stopper.join();
    q.ByteProgress(nullptr);
    // Near the end the last batch may already be under way when Stop
    // comes: the operation then ends as it would have, and that wait
    // counts as well.
    if (r == quarnel::Ok) {
      ++finished;
    } else if (r != quarnel::Stopped || fs::exists(files.output)) {
      state.SkipWithError(r == quarnel::Stopped ? "a stopped operation left its output"
                                                : "the operation failed");
      break;
    }
    const double seconds = std::chrono::duration<double>(returned - stopped_at).count();
    state.SetIterationTime(seconds);
    longest = std::max(longest, seconds);
  }
  state.counters["longest_ms"] = longest * 1e3;
  state.counters["finished"] = static_cast<double>(finished);  // iterations that ended with Ok
  if (longest > longest_of_all.seconds) longest_of_all = {longest, row};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Files files;
  Longest longest;
  for (bool encrypt : {true, false})
    for (int threads : {1, 8})
      for (int percent : {5, 25, 50, 75, 95}) {
        const std::string name =
            joined({encrypt ? "stop/EncryptFile" : "stop/DecryptFile", "/threads:", std::to_string(threads),
                    "/at:", std::to_string(percent), "%"});
        benchmark::RegisterBenchmark(
            name.c_str(),
            [name, &files, encrypt, threads, percent, &longest](benchmark::State& s) {
              stopped_operation(s, name, files, encrypt, threads, percent, longest);
            })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(5);
      }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("longest from Stop to return: %.1f ms (%s)\n", longest.seconds * 1e3, longest.row.c_str());
  return 0;
}
