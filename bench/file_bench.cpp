// Throughput of EncryptFile and DecryptFile on a 256 MiB file, beside
// EncryptBlock and DecryptBlock over the same bytes in memory, so that the
// cost of the file path (reads, writes, records, flush, rename) shows as the
// difference. The files live in TMPDIR (default /tmp); what that folder is
// backed by (a disk, or memory) decides much of the figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <quarnel/quarnel.h>
#include <quarnel/result.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kFileSize = 256ll << 20;

struct Files {
  fs::path folder, plain, container, restored;
  Files() {
    folder = fs::temp_directory_path() / ("quarnel-file-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    plain = folder / "plain.bin";
    container = folder / "plain.qrn";
    restored = folder / "restored.bin";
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

void file_op(benchmark::State& state, bool encrypt, bool cbc) {
  Files& f = files();
  TQuarnel q;
  q.CBCMode(cbc);
  q.BufferSize(static_cast<std::int32_t>(state.range(0)));
  if (!encrypt && q.EncryptFile(f.plain.string(), f.container.string()) != quarnel::Ok) {
    state.SkipWithError("cannot make the container");
    return;
  }
  for (auto _ : state) {
    const std::int32_t r = encrypt ? q.EncryptFile(f.plain.string(), f.container.string())
                                   : q.DecryptFile(f.container.string(), f.restored.string());
    if (r != quarnel::Ok) state.SkipWithError(("result " + std::to_string(r)).c_str());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void memory_op(benchmark::State& state, bool encrypt, bool cbc) {
  const auto chunk = static_cast<std::int32_t>(state.range(0));
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(kFileSize), 0x5A);
  TQuarnel q;
  q.CBCMode(cbc);
  for (auto _ : state) {
    for (std::int64_t at = 0; at < kFileSize; at += chunk) {
      if (encrypt) {
        q.EncryptBlock(buf.data() + at, chunk);
      } else {
        q.DecryptBlock(buf.data() + at, chunk);
      }
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

void BM_EncryptFile_CBC(benchmark::State& s) { file_op(s, true, true); }
void BM_EncryptFile_Plain(benchmark::State& s) { file_op(s, true, false); }
void BM_DecryptFile_CBC(benchmark::State& s) { file_op(s, false, true); }
void BM_DecryptFile_Plain(benchmark::State& s) { file_op(s, false, false); }
void BM_EncryptBlock_CBC(benchmark::State& s) { memory_op(s, true, true); }
void BM_EncryptBlock_Plain(benchmark::State& s) { memory_op(s, true, false); }
void BM_DecryptBlock_CBC(benchmark::State& s) { memory_op(s, false, true); }
void BM_DecryptBlock_Plain(benchmark::State& s) { memory_op(s, false, false); }

// The argument is the chunk size: the buffer size of the file operations,
// and the length of each in-memory call over the same 256 MiB.
#define QUARNEL_FILE_BENCH(f) BENCHMARK(f)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
QUARNEL_FILE_BENCH(BM_EncryptBlock_CBC);
QUARNEL_FILE_BENCH(BM_EncryptFile_CBC);
QUARNEL_FILE_BENCH(BM_EncryptBlock_Plain);
QUARNEL_FILE_BENCH(BM_EncryptFile_Plain);
QUARNEL_FILE_BENCH(BM_DecryptBlock_CBC);
QUARNEL_FILE_BENCH(BM_DecryptFile_CBC);
QUARNEL_FILE_BENCH(BM_DecryptBlock_Plain);
QUARNEL_FILE_BENCH(BM_DecryptFile_Plain);

}  // namespace

BENCHMARK_MAIN();
