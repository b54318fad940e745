// The comparison as one table: each row names its benchmarks once, and the
// same rows register them with Google Benchmark and print the results, so a
// row cannot ask for a benchmark that never ran under another name.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarnel_bench {

// One benchmark: the name it is registered under and looked up by, and how
// it runs.
struct TBench {
  std::string name;
  std::function<void(benchmark::State&)> run;
  bool long_run = false;  // a file operation: milliseconds, and at least two seconds unless smoke
};

struct TContender {
  std::string label;
  TBench bench;
};

// How a row's figures are compared with its goal.
enum class TMeasure {
  Throughput,     // ours over the fastest peer, in MB/s: at least the goal
  Time,           // the fastest peer's time over ours: at least the goal
  AgainstMemory,  // the file operation over the same operation in memory: at least the goal
  ChecksumShare,  // two checksum passes (ours) as a share of the call (the peer), in %: below the goal
};

struct TRow {
  std::string label;
  TMeasure measure;
  TBench ours;
  std::vector<TContender> peers;
  double goal;
};

// One of our operations at several thread counts, for the scaling table.
struct TScalingRow {
  std::string label;
  std::vector<int> threads;
  std::vector<TBench> runs;  // one per entry of `threads`
};

struct TCompareTable {
  std::vector<TRow> rows;
  std::vector<TScalingRow> scaling;
};

// The rows; `smoke` runs the file rows on `file_size` bytes and says so.
TCompareTable compare_table(bool smoke, std::size_t file_size);

// Registers every benchmark the table names, each once.
void register_table(const TCompareTable& table, bool smoke);

// The median over the repetitions of one benchmark.
struct TMeasured {
  double bytes_per_second = 0;  // 0 for timed operations
  double seconds = 0;           // per iteration
};

// Passes every run on to the console and keeps the medians, by the name the
// benchmark was registered under.
class TCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  std::map<std::string, TMeasured> medians() const;

 private:
  std::map<std::string, std::vector<TMeasured>> runs_;
};

// The clock the core runs at, measured; 0 where it cannot be.
double measured_hertz();

// Prints the table; false when a row could not be filled.
bool print_table(const TCompareTable& table, const std::map<std::string, TMeasured>& results, double hertz);

}  // namespace quarnel_bench
