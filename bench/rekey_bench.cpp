// RekeyFile on a container of 256 MiB against its two yardsticks, each pair
// timed one right after the other on the same files so that both see the
// same state of a busy machine and its disk:
// - plain mode on 8 threads against the write floor: as many bytes as the
//   new container has, written from memory into a new file by one writer
//   in writes of one batch (128 chunks of 64 KiB) and then put on the
//   device (fdatasync), as the new container is. No rekey can write its
//   container faster than that; the goal is 0.8 of its rate.
// - chained mode (the decryption on 8 threads, the encryption one chain)
//   against EncryptFile of the same plain file in chained mode on one
//   thread: the goal is 0.9 of its rate.
// A ratio is the yardstick's seconds over the rekey's: the rekey's rate as
// a share of the yardstick's, for the same bytes.
//
// Every row runs three repetitions (unless --benchmark_repetitions says
// otherwise); the table gives each ratio's median and its spread. The files
// live where the file benchmarks' do (QUARNEL_COMPARE_DIR, else /dev/shm).
// Pin the process to the cores the rows use (taskset -c 0-7) and say what
// else ran: on a shared machine the figures move with its load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <quarnel/quarnel.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ours.h"

using namespace quarnel_bench;

namespace {

constexpr std::size_t kFileSize = 256 * MiB;
constexpr std::int32_t kBufferSize = 65536;
constexpr std::size_t kBatch = 128 * std::size_t{kBufferSize};
constexpr int kThreads = 8;
constexpr double kPlainGoal = 0.80, kChainedGoal = 0.90;

std::string path_of(const std::string& name) {
  return file_folder() + "/quarnel-rekey-bench-" + std::to_string(::getpid()) + "-" + name;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The write floor: `size` bytes from memory into the new file `to`, one
// batch a write, then on the device.
double write_floor(const std::string& to, std::size_t size) {
  static const std::vector<std::uint8_t> bytes = random_buffer(kBatch, 7);
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  bool ok = true;
  for (std::size_t done = 0; ok && done < size;) {
    const std::size_t n = std::min(kBatch, size - done);
    const ssize_t w = ::write(fd, bytes.data(), n);
    ok = w > 0;
    done += ok ? static_cast<std::size_t>(w) : 0;
  }
  ok = ::fdatasync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  const double s = seconds_since(start);
  std::filesystem::remove(to);
  return ok ? s : -1;
}

// The files of one mode: the plain file and its container under "old key".
struct Files {
  std::string plain, container, rekeyed, yardstick;
  std::size_t container_size = 0;
};

Files make_files(bool chained) {
  const std::string mode = chained ? "chained" : "plain";
  Files f{path_of("plain"), path_of(mode + ".qrn"), path_of(mode + "-new.qrn"), path_of(mode + "-yardstick"),
          0};
  if (!std::filesystem::exists(f.plain)) {
    const std::vector<std::uint8_t>& bytes = buffer(kFileSize);
    std::ofstream(f.plain, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  TQuarnel q;
  q.KeyFromText("old key");
  q.CBCMode(chained);
  q.BufferSize(kBufferSize);
  q.ThreadCount(kThreads);
  if (q.EncryptFile(f.plain, f.container, "plain") != quarnel::Ok) return {};
  f.container_size = static_cast<std::size_t>(std::filesystem::file_size(f.container));
  return f;
}

// Each pair's yardstick seconds over the rekey's, and the seconds of each, by row.
std::map<std::string, std::vector<double>> ratios, rekey_seconds, yardstick_seconds;

void rekey_against(benchmark::State& state, bool chained) {
  const Files f = make_files(chained);
  if (f.container_size == 0) {
    state.SkipWithError("the container could not be made");
    return;
  }
  TQuarnel q;
  q.KeyFromText("new key");
  q.ThreadCount(kThreads);
  TQuarnel one_chain;
  one_chain.KeyFromText("new key");
  one_chain.CBCMode(true);
  one_chain.BufferSize(kBufferSize);
  one_chain.ThreadCount(1);
  const std::string row = chained ? "chained" : "plain";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t r = q.RekeyFile(f.container, f.rekeyed, "old key");
    const double rekey = seconds_since(start);
    if (r != quarnel::Ok) {
      state.SkipWithError("RekeyFile failed");
      break;
    }
    state.SetIterationTime(rekey);
    std::filesystem::remove(f.rekeyed);
    double yardstick = -1;
    if (chained) {
      const auto encrypt_start = std::chrono::steady_clock::now();
      if (one_chain.EncryptFile(f.plain, f.yardstick, "plain") == quarnel::Ok)
        yardstick = seconds_since(encrypt_start);
      std::filesystem::remove(f.yardstick);
    } else {
      yardstick = write_floor(f.yardstick, f.container_size);
    }
    if (yardstick <= 0) continue;
    ratios[row].push_back(yardstick / rekey);
    rekey_seconds[row].push_back(rekey);
    yardstick_seconds[row].push_back(yardstick);
  }
  set_bytes(state, kFileSize);
}

struct Spread {
  double median = 0, lowest = 0, highest = 0;
};

Spread spread_of(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {(v[n / 2] + v[(n - 1) / 2]) / 2, v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=3";
  bool given = false;
  for (int i = 1; i < argc; ++i)
    given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  if (!given) args.push_back(repetitions.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RegisterBenchmark("rekey/plain/threads:8", rekey_against, false)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("rekey/chained/threads:8", rekey_against, true)
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* name : {"plain", "chained", "plain.qrn", "chained.qrn"})
    std::filesystem::remove(path_of(name));

  std::printf("\n%-38s %-26s %-20s %s\n", "row", "ratio, median (spread)", "seconds, medians", "goal");
  const struct {
    const char* row;
    const char* against;
    double goal;
  } rows[] = {{"plain", "rekey plain 8 threads / write floor", kPlainGoal},
              {"chained", "rekey chained / EncryptFile 1 thread", kChainedGoal}};
  for (const auto& r : rows) {
    const Spread s = spread_of(ratios[r.row]);
    char figure[48], seconds[48];
    std::snprintf(figure, sizeof figure, "%.2f (%.2f-%.2f) of %zu", s.median, s.lowest, s.highest,
                  ratios[r.row].size());
    std::snprintf(seconds, sizeof seconds, "%.3f / %.3f", spread_of(rekey_seconds[r.row]).median,
                  spread_of(yardstick_seconds[r.row]).median);
    std::printf("%-38s %-26s %-20s %.2f %s\n", r.against, figure, seconds, r.goal,
                s.median >= r.goal ? "met" : "NO");
  }
  return 0;
}
