// Throughput of EncryptFile and DecryptFile on a 256 MiB file, each beside
// two yardsticks with the same mode and ThreadCount:
// - in memory: EncryptBlock or DecryptBlock over the same bytes, in calls of
//   one batch (128 chunks of the buffer size), as the file operations make them;
// - the copy floor: the same bytes read from one file and written to a new
//   one with no cipher, by the same number of threads, each a part at its
//   offset, in batches of the same size.
// After the runs a table gives each file row as a ratio to both.
//
// The files live in TMPDIR (default /tmp); what that folder is backed by (a
// disk, or memory) decides much of the figure. Pin the process to as many
// cores as the widest row uses (taskset -c 0-7).
#include <benchmark/benchmark.h>
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ours.h"
#include "platform/file_services.h"

namespace fs = std::filesystem;
namespace pf = quarnel::platform;

namespace {

constexpr std::int64_t kFileSize = 256ll << 20;
constexpr std::int32_t kBufferSize = 65536;
constexpr std::int64_t kBatch = 128 * std::int64_t{kBufferSize};

struct Files {
  fs::path folder, plain, container, restored, copy;
  Files() {
    folder = fs::temp_directory_path() / ("quarnel-file-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    plain = folder / "plain.bin";
    container = folder / "plain.qrn";
    restored = folder / "restored.bin";
    copy = folder / "copy.bin";
    std::vector<char> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 % 251);
    std::ofstream f(plain, std::ios::binary);
    for (std::int64_t n = 0; n < kFileSize; n += static_cast<std::int64_t>(chunk.size()))
      f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Files& files() {
  static Files f;
  return f;
}

enum class Kind { File, Memory, CopyFloor };

struct Row {
  std::string op;  // "EncryptFile chained", ...
  bool encrypt, cbc;
  int threads;
};

std::string name_of(Kind kind, const Row& r) {
  const char* k = kind == Kind::File ? "file" : kind == Kind::Memory ? "memory" : "copy";
  return std::string(k) + "/" + (r.encrypt ? "encrypt" : "decrypt") + "_" + (r.cbc ? "chained" : "plain") +
         "/threads:" + std::to_string(r.threads);
}

std::string copy_name(int threads) {
  return "copy/threads:" + std::to_string(threads);
}

void file_op(benchmark::State& state, const Row& row) {
  Files& f = files();
  TQuarnel q;
  q.CBCMode(row.cbc);
  q.ThreadCount(row.threads);
  q.BufferSize(kBufferSize);
  if (!row.encrypt && q.EncryptFile(f.plain.string(), f.container.string()) != quarnel::Ok) {
    state.SkipWithError("cannot make the container");
    return;
  }
  for (auto _ : state) {
    const std::int32_t r = row.encrypt ? q.EncryptFile(f.plain.string(), f.container.string())
                                       : q.DecryptFile(f.container.string(), f.restored.string());
    if (r != quarnel::Ok) state.SkipWithError(("result " + std::to_string(r)).c_str());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void memory_op(benchmark::State& state, const Row& row) {
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(kFileSize), 0x5A);
  TQuarnel q;
  q.CBCMode(row.cbc);
  q.ThreadCount(row.threads);
  for (auto _ : state) {
    for (std::int64_t at = 0; at < kFileSize; at += kBatch) {
      if (row.encrypt) {
        q.EncryptBlock(buf.data() + at, static_cast<std::int32_t>(kBatch));
      } else {
        q.DecryptBlock(buf.data() + at, static_cast<std::int32_t>(kBatch));
      }
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

// Each thread copies its share of every batch, at its offsets, into a new
// file that is put on the device at the end, as the operations' outputs are.
void copy_floor(benchmark::State& state, int threads) {
  Files& f = files();
  quarnel_bench::copy_at_offsets(state, threads, f.plain.string(), f.copy.string(),
                                 static_cast<std::size_t>(kFileSize));
}

// Keeps each run's rate for the table at the end.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (!run.error_occurred && it != run.counters.end()) rates[run.run_name.function_name] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

// The rows are registered from one table and the ratios read from it, so
// that a name cannot be spelt two ways. Google Benchmark's own flags apply
// (--benchmark_filter, --benchmark_repetitions, ...); a row filtered out
// shows "-" in the table.
int main(int argc, char** argv) {
  std::vector<Row> rows;
  for (int threads : {1, 8})
    for (bool encrypt : {true, false})
      for (bool cbc : {false, true})
        rows.push_back({std::string(encrypt ? "EncryptFile" : "DecryptFile") + (cbc ? " chained" : " plain"),
                        encrypt, cbc, threads});
  auto tune = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  };
  for (int threads : {1, 8})
    tune(benchmark::RegisterBenchmark(copy_name(threads).c_str(), copy_floor, threads));
  for (const Row& r : rows) {
    tune(benchmark::RegisterBenchmark(name_of(Kind::Memory, r).c_str(), memory_op, r));
    tune(benchmark::RegisterBenchmark(name_of(Kind::File, r).c_str(), file_op, r));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  auto rate = [&](const std::string& name) {
    const auto it = collector.rates.find(name);
    return it == collector.rates.end() ? 0.0 : it->second;
  };
  auto ratio = [](double a, double b) {
    char text[16] = "-";
    if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2f", a / b);
    return std::string(text);
  };
  std::printf("\n%-32s %10s %10s %10s %12s %12s\n", "row (256 MiB, BufferSize 65536)", "file MB/s", "memory",
              "copy floor", "/ in-memory", "/ copy floor");
  for (const Row& r : rows) {
    const double file = rate(name_of(Kind::File, r)), memory = rate(name_of(Kind::Memory, r));
    const double copy = rate(copy_name(r.threads));
    const std::string label =
        r.op + ", " + std::to_string(r.threads) + (r.threads == 1 ? " thread" : " threads");
    std::printf("%-32s %10.0f %10.0f %10.0f %12s %12s\n", label.c_str(), file / 1e6, memory / 1e6, copy / 1e6,
                ratio(file, memory).c_str(), ratio(file, copy).c_str());
  }
  return 0;
}
