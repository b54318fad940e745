// The cipher rows and the memory container through the public interface
// alone, built twice: once against the static library and once against the
// shared one (quarnel-bench-static, quarnel-bench-shared), so that the two
// forms of the library can be timed side by side (bench/library_forms.py).
#include <benchmark/benchmark.h>
#include <quarnel/quarnel.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::mt19937 generator(static_cast<unsigned>(n));
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
  return bytes;
}

// EncryptBlock or DecryptBlock in place over `n` bytes, on one thread.
void buffer_row(benchmark::State& state, bool encrypt, bool cbc, std::size_t n) {
  std::vector<std::uint8_t> bytes = random_bytes(n);
  TQuarnel q;
  q.CBCMode(cbc);
  for (auto _ : state) {
    if (encrypt) {
      q.EncryptBlock(bytes.data(), static_cast<std::int32_t>(n));
    } else {
      q.DecryptBlock(bytes.data(), static_cast<std::int32_t>(n));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// A container of `n` bytes in memory, as a caller makes one: a new vector
// each time, chained mode, the default buffer size, the threads of the
// Python package's default (one per usable processor).
void encrypt_bytes_row(benchmark::State& state, std::size_t n) {
  const std::vector<std::uint8_t> plain = random_bytes(n);
  TQuarnel q;
  q.Key("bench key");
  q.ThreadCount(0);
  for (auto _ : state) {
    std::vector<std::uint8_t> container;
    if (q.EncryptBytes(plain.data(), plain.size(), container, "bench.bin", 0x80, 0) != quarnel::Ok)
      state.SkipWithError("EncryptBytes failed");
    benchmark::DoNotOptimize(container.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

const bool kRegistered = [] {
  for (std::size_t n : {64 * KiB, 16 * MiB}) {
    for (const auto& [name, encrypt, cbc] :
         {std::tuple{"cbc_encrypt", true, true}, std::tuple{"plain_encrypt", true, false},
          std::tuple{"cbc_decrypt", false, true}, std::tuple{"plain_decrypt", false, false}}) {
      // Appended piece by piece: "literal" + std::string draws a false
      // -Wrestrict from GCC 12 at -O3.
      std::string row = "cipher/";
      row += name;
      row += "/";
      row += std::to_string(n);
      benchmark::RegisterBenchmark(row.c_str(), [=](benchmark::State& s) { buffer_row(s, encrypt, cbc, n); });
    }
  }
  benchmark::RegisterBenchmark("encrypt_bytes/16777216",
                               [](benchmark::State& s) { encrypt_bytes_row(s, 16 * MiB); });
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
