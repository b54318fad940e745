// The component side by side with the general-purpose libraries that offer
// the published 64-bit Feistel cipher (OpenSSL's libcrypto, Botan 2) and the
// checksum's polynomial (ISA-L), in one run, on the same buffers, then one
// table: each operation, ours, the fastest peer, the ratio and our cycles
// per byte (the rows: compare_table.cpp).
//
//   quarnel-compare [--smoke] [Google Benchmark flags]
//
// Each benchmark runs three times (unless --benchmark_repetitions says
// otherwise), the repetitions of all of them shuffled together so that ours
// and the peers share the same stretches of a busy machine, and the table
// takes the median of the three, for ours and the peers alike. --smoke runs
// every row once on small sizes, to show that it still builds and runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compare_table.h"
#include "ours.h"
#include "peers.h"

int main(int argc, char** argv) {
  using namespace quarnel_bench;
  std::vector<char*> args(argv, argv + argc);
  bool smoke = false;
  std::size_t file_size = 256 * MiB;
  std::string min_time = "--benchmark_min_time=0.01";
  if (auto it = std::find_if(args.begin(), args.end(),
                             [](const char* a) { return std::strcmp(a, "--smoke") == 0; });
      it != args.end()) {
    smoke = true;
    args.erase(it);
    args.push_back(min_time.data());
    file_size = 4 * MiB;
  }
  std::string repetitions = "--benchmark_repetitions=3",
              interleave = "--benchmark_enable_random_interleaving=true";
  if (!smoke && std::none_of(args.begin(), args.end(), [](const char* a) {
        return std::strncmp(a, "--benchmark_repetitions", 23) == 0;
      })) {
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
  }
  if (!peer_checksum_agrees()) return 1;
  const CompareTable table = compare_table(smoke, file_size);
  register_table(table, smoke);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  const double hertz = measured_hertz();
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const bool complete = print_table(table, collector.medians(), hertz);
  benchmark::Shutdown();
  return complete ? 0 : 1;
}
