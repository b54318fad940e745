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
struct Bench {
  std::string name;
  std::function<void(benchmark::State&)> run;
  bool long_run = false;  // a file operation: milliseconds, and at least two seconds unless smoke
};

struct Contender {
  std::string label;
  Bench bench;
};

// How a row's figures are compared with its goal.
enum class Measure {
  Throughput,     // ours over the fastest peer, in MB/s: at least the goal
  Time,           // the fastest peer's time over ours: at least the goal
  AgainstMemory,  // the file operation over the same operation in memory: at least the goal
  AgainstCopy,    // the file operation over a floor with no cipher (the copy, the write, cp): a goal if set
  ChecksumShare,  // two checksum passes (ours) as a share of the call (the peer), in %: below the goal
};

struct Row {
  std::string label;
  Measure measure;
  Bench ours;
  std::vector<Contender> peers;
  double goal;
};

// One of our operations at several thread counts, for the scaling table.
struct ScalingRow {
  std::string label;
  std::vector<int> threads;
  std::vector<Bench> runs;  // one per entry of `threads`
};

struct CompareTable {
  std::vector<Row> rows;
  std::vector<ScalingRow> scaling;
};

// The rows; `smoke` runs the file rows on `file_size` bytes and says so.
CompareTable compare_table(bool smoke, std::size_t file_size);

// Registers every benchmark the table names, each once.
void register_table(const CompareTable& table, bool smoke);

// The median over the repetitions of one benchmark.
struct Measured {
  double bytes_per_second = 0;  // 0 for timed operations
  double seconds = 0;           // per iteration
};

// Passes every run on to the console and keeps the medians, by the name the
// benchmark was registered under.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  std::map<std::string, Measured> medians() const;

 private:
  std::map<std::string, std::vector<Measured>> runs_;
};

// Prints the table; false when a row could not be filled.
bool print_table(const CompareTable& table, const std::map<std::string, Measured>& results, double hertz);

}  // namespace quarnel_bench
