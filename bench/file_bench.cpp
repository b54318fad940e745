// Throughput of EncryptFile and DecryptFile on a 256 MiB file, each beside
// yardsticks with the same mode and ThreadCount:
// - in memory: EncryptBlock or DecryptBlock over the same bytes, in calls of
//   one batch (128 chunks of the buffer size), as the file operations make them;
// - the copy floor: the same bytes read from one file and written to a new
//   one with no cipher, by as many threads, batch by batch as the
//   operations go (see ours.h);
// and each row of eight threads also beside what bounds it or what a user
// compares it with: the write floor (a new file written from memory by one
// writer), and `cp` and `cat` into a new file, each followed by the sync the
// operations make. The one-thread rows are also given against their serial
// bound: the cipher in memory and the one-thread copy floor one after the
// other on one thread.
//
// Beside those, each eight-thread row is also timed in pairs: the
// operation, the write floor and cat + fdatasync one after the other on the
// same file, with every file's data put on the device before each, and the
// ratio taken pair by pair. A disk's own rate swings from run to run more
// than the operations differ; runs side by side see the same disk.
//
// Every benchmark runs three repetitions (unless --benchmark_repetitions
// says otherwise), shuffled together so that all share the same stretches
// of a busy machine; the tables give each row's median, its spread
// (slowest to fastest repetition) and the ratios of the medians.
//
// The files live in QUARNEL_COMPARE_DIR, else in /dev/shm (a tmpfs, so
// that the figure is our path through the page cache); set it to a folder
// on a disk for the disk's figures. Pin the process to as many cores as the
// widest row uses (taskset -c 0-7).
#include <benchmark/benchmark.h>
#include <quarnel/quarnel.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ours.h"

using namespace quarnel_bench;

namespace {

constexpr std::size_t kFileSize = 256 * MiB;
constexpr std::int32_t kBufferSize = 65536;
constexpr std::int64_t kBatch = 128 * std::int64_t{kBufferSize};

struct Row {
  std::string op;  // "EncryptFile chained", ...
  Operation operation;
};

std::string name_of(const char* kind, const Operation& op) {
  return joined({kind, "/", op.encrypt ? "encrypt" : "decrypt", op.cbc ? "_chained" : "_plain",
                 "/threads:", std::to_string(op.threads)});
}

std::string copy_name(int threads) {
  return "copy/threads:" + std::to_string(threads);
}

const char* const kWriteFloor = "write_floor";
const char* const kCp = "tool/cp";
const char* const kCat = "tool/cat_fdatasync";

std::string paired_name(const Operation& op) {
  return name_of("paired", op);
}

// The goal of each eight-thread row: 0.90 of the write floor and of cat + fdatasync.
constexpr double kGoal = 0.90;

void memory_op(benchmark::State& state, const Operation& op) {
  std::vector<std::uint8_t> buf(kFileSize, 0x5A);
  TQuarnel q;
  q.CBCMode(op.cbc);
  q.ThreadCount(op.threads);
  for (auto _ : state) {
    for (std::int64_t at = 0; at < static_cast<std::int64_t>(kFileSize); at += kBatch) {
      if (op.encrypt) {
        q.EncryptBlock(buf.data() + at, static_cast<std::int32_t>(kBatch));
      } else {
        q.DecryptBlock(buf.data() + at, static_cast<std::int32_t>(kBatch));
      }
    }
    benchmark::DoNotOptimize(buf.data());
  }
  set_bytes(state, kFileSize);
}

// The rate of each repetition of each benchmark.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (!run.error_occurred && run.run_type == Run::RT_Iteration && it != run.counters.end())
        rates[run.run_name.function_name].push_back(it->second);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::vector<double>> rates;
};

// The median of a benchmark's repetitions and their spread, in MB/s; all 0
// for a benchmark that did not run.
struct Figure {
  double median = 0, slowest = 0, fastest = 0;
};

Figure figure_of(const Collector& c, const std::string& name) {
  const auto it = c.rates.find(name);
  if (it == c.rates.end() || it->second.empty()) return {};
  std::vector<double> v = it->second;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {(v[n / 2] + v[(n - 1) / 2]) / 2 / 1e6, v.front() / 1e6, v.back() / 1e6};
}

std::string ratio(double a, double b) {
  char text[16] = "-";
  if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2f", a / b);
  return text;
}

// The median of the pairs' ratios of the operation's rate to the other's
// (the other's seconds over the operation's), and their spread.
Figure paired_ratio(const std::vector<PairedRun>& pairs, double PairedRun::*other) {
  if (pairs.empty()) return {};
  std::vector<double> v;
  for (const PairedRun& p : pairs) v.push_back(p.*other / p.operation);
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return {(v[n / 2] + v[(n - 1) / 2]) / 2, v.front(), v.back()};
}

// With the goal met or not; a chained encryption is one chain, on one
// thread whatever the thread count, and has no goal against the floors.
std::string ratio_and_spread(const Figure& f, const Operation& op) {
  char text[48] = "-";
  if (f.median > 0)
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f) %s", f.median, f.slowest, f.fastest,
                  op.encrypt && op.cbc ? "one chain"
                  : f.median >= kGoal  ? "met"
                                       : "NO");
  return text;
}

std::string rate_and_spread(const Figure& f) {
  char text[48] = "-";
  if (f.median > 0) std::snprintf(text, sizeof text, "%.0f (%.0f-%.0f)", f.median, f.slowest, f.fastest);
  return text;
}

}  // namespace

// The rows are registered from one table and the ratios read from it, so
// that a name cannot be spelt two ways. Google Benchmark's own flags apply
// (--benchmark_filter, --benchmark_repetitions, ...); a row filtered out
// shows "-" in the tables.
int main(int argc, char** argv) {
  std::vector<Row> rows;
  for (int threads : {1, 8})
    for (bool encrypt : {true, false})
      for (bool cbc : {false, true})
        rows.push_back({std::string(encrypt ? "EncryptFile" : "DecryptFile") + (cbc ? " chained" : " plain"),
                        {encrypt, cbc, threads}});
  auto tune = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  };
  for (int threads : {1, 8})
    tune(benchmark::RegisterBenchmark(copy_name(threads).c_str(), [threads](benchmark::State& s) {
      ours_copy_floor(s, threads, kFileSize);
    }));
  tune(
      benchmark::RegisterBenchmark(kWriteFloor, [](benchmark::State& s) { ours_write_floor(s, kFileSize); }));
  tune(benchmark::RegisterBenchmark(kCp, [](benchmark::State& s) { tool_copy(s, Tool::Cp, kFileSize); }));
  tune(benchmark::RegisterBenchmark(kCat, [](benchmark::State& s) { tool_copy(s, Tool::Cat, kFileSize); }));
  std::map<std::string, std::vector<PairedRun>> pairs;
  for (const Row& r : rows) {
    const Operation op = r.operation;
    if (op.threads > 1) {
      std::vector<PairedRun>& into = pairs[r.op];
      benchmark::RegisterBenchmark(
          paired_name(op).c_str(),
          [op, &into](benchmark::State& s) { paired_with_floors(s, op, kFileSize, into); })
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(3);
    }
    tune(benchmark::RegisterBenchmark(name_of("memory", op).c_str(),
                                      [op](benchmark::State& s) { memory_op(s, op); }));
    tune(benchmark::RegisterBenchmark(name_of("file", op).c_str(),
                                      [op](benchmark::State& s) { ours_file(s, op, kFileSize); }));
  }
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=3",
              interleave = "--benchmark_enable_random_interleaving=true";
  if (std::none_of(args.begin(), args.end(),
                   [](const char* a) { return std::strncmp(a, "--benchmark_repetitions", 23) == 0; })) {
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  const double hertz = measured_hertz();
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  auto fig = [&](const std::string& name) { return figure_of(collector, name); };
  std::printf("\nIn %s, 256 MiB, BufferSize 65536; MB/s as median (slowest-fastest) of the repetitions.\n",
              file_folder().c_str());
  std::printf("\n%-30s %18s %8s %8s %8s %8s %8s\n", "row", "file MB/s", "memory", "copy", "/memory", "/copy",
              "/serial");
  for (const Row& r : rows) {
    const Figure file = fig(name_of("file", r.operation)), memory = fig(name_of("memory", r.operation));
    const Figure copy = fig(copy_name(r.operation.threads));
    // On one thread the cipher and the copy add up.
    const double serial =
        memory.median > 0 && copy.median > 0 ? 1 / (1 / memory.median + 1 / copy.median) : 0;
    const std::string label = r.op + ", " + std::to_string(r.operation.threads) +
                              (r.operation.threads == 1 ? " thread" : " threads");
    std::printf("%-30s %18s %8.0f %8.0f %8s %8s %8s\n", label.c_str(), rate_and_spread(file).c_str(),
                memory.median, copy.median, ratio(file.median, memory.median).c_str(),
                ratio(file.median, copy.median).c_str(),
                r.operation.threads == 1 ? ratio(file.median, serial).c_str() : "-");
  }
  const Figure floor = fig(kWriteFloor), cp = fig(kCp), cat = fig(kCat);
  std::printf("\nwrite floor %s, cp %s, cat + fdatasync %s MB/s\n", rate_and_spread(floor).c_str(),
              rate_and_spread(cp).c_str(), rate_and_spread(cat).c_str());
  std::printf("%-30s %18s %8s %8s %8s %8s\n", "row, 8 threads", "file MB/s", "/floor", "/cp", "/cat", "c/B");
  for (const Row& r : rows) {
    if (r.operation.threads == 1) continue;
    const Figure file = fig(name_of("file", r.operation));
    char cycles[16] = "-";
    if (hertz > 0 && file.median > 0)
      std::snprintf(cycles, sizeof cycles, "%.2f", hertz / (file.median * 1e6));
    std::printf("%-30s %18s %8s %8s %8s %8s\n", r.op.c_str(), rate_and_spread(file).c_str(),
                ratio(file.median, floor.median).c_str(), ratio(file.median, cp.median).c_str(),
                ratio(file.median, cat.median).c_str(), cycles);
  }
  if (hertz > 0) std::printf("c/B at the measured core clock of %.2f GHz\n", hertz / 1e9);
  std::printf("\nrun by run: the operation's rate over the write floor's and over cat + fdatasync's\n");
  std::printf("in the same pair, median (lowest-highest) of the pairs; goal %.2f\n", kGoal);
  std::printf("%-30s %6s %28s %28s\n", "row, 8 threads", "pairs", "/floor", "/cat");
  for (const Row& r : rows) {
    if (r.operation.threads == 1) continue;
    const std::vector<PairedRun>& p = pairs[r.op];
    std::printf("%-30s %6zu %28s %28s\n", r.op.c_str(), p.size(),
                ratio_and_spread(paired_ratio(p, &PairedRun::floor), r.operation).c_str(),
                ratio_and_spread(paired_ratio(p, &PairedRun::cat), r.operation).c_str());
  }
  return 0;
}
