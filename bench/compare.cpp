// The component side by side with the general-purpose libraries that offer
// the published 64-bit Feistel cipher (OpenSSL's libcrypto, Botan 2) and the
// checksum's polynomial (ISA-L), in one run, on the same buffers, then one
// table: each operation, ours, the fastest peer, the ratio and our cycles
// per byte. The peers order bytes and mix keys differently, so they compute
// other bytes; the work per block is the same.
//
//   quarnel-compare [--smoke] [Google Benchmark flags]
//
// Each benchmark runs three times (unless --benchmark_repetitions says
// otherwise), the repetitions of all of them shuffled together so that ours
// and the peers share the same stretches of a busy machine, and the table
// takes the best of the three, for ours and the peers alike. --smoke runs every row once on small sizes, to
// show that it still builds and runs.
#define OPENSSL_SUPPRESS_DEPRECATED  // the BF_* calls are what OpenSSL offers for this cipher
#include <benchmark/benchmark.h>
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <isa-l/crc.h>
#include <openssl/blowfish.h>
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cipher/checksum.h"
#include "cipher/key_schedule.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;
constexpr std::size_t kSmall = 64 * KiB, kLarge = 16 * MiB;
std::size_t g_file_size = 256 * MiB;
const std::uint8_t kPeerKey[8] = {'l', 'a', 'n', 't', 'e', 'r', 'n', 's'};

std::vector<std::uint8_t> random_buffer(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  std::mt19937_64 rng(seed);
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t w = rng();
    std::memcpy(v.data() + i, &w, 8);
  }
  return v;
}

// One buffer per size, shared by every contender.
std::vector<std::uint8_t>& buffer(std::size_t n) {
  static std::map<std::size_t, std::vector<std::uint8_t>> buffers;
  auto it = buffers.find(n);
  if (it == buffers.end()) it = buffers.emplace(n, random_buffer(n, static_cast<unsigned>(n))).first;
  return it->second;
}

void set_bytes(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// ---- ours -------------------------------------------------------------------

void ours_buffer(benchmark::State& state, bool encrypt, bool cbc, int threads) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto& buf = buffer(n);
  TQuarnel q;
  q.CBCMode(cbc);
  q.ThreadCount(threads);
  for (auto _ : state) {
    if (encrypt) {
      q.EncryptBlock(buf.data(), static_cast<std::int32_t>(n));
    } else {
      q.DecryptBlock(buf.data(), static_cast<std::int32_t>(n));
    }
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

void ours_checksum(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& buf = buffer(n);
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::crc_update(quarnel::kChecksumSeed, buf));
  set_bytes(state, n);
}

void ours_key_setting(benchmark::State& state) {
  TQuarnel q;
  int i = 0;
  for (auto _ : state) q.Key(i++ & 1 ? "first key" : "second key");
}

void ours_weak_key(benchmark::State& state) {
  TQuarnel q;
  for (auto _ : state) benchmark::DoNotOptimize(q.WeakKey());
}

void ours_weak_key_pairwise(benchmark::State& state) {
  quarnel::CipherState s;
  quarnel::expand_key(s, quarnel::fill_key("lanterns"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.FSBox);
    benchmark::DoNotOptimize(quarnel::has_repeated_box_entry_pairwise(s.FSBox));
  }
}

// Where the file rows run: QUARNEL_COMPARE_DIR if set, else a memory-backed
// folder where there is one, so that the rows time our path through the
// page cache rather than the storage device behind it (the operations flush
// their output to the device before they rename it).
fs::path file_folder() {
  if (const char* d = std::getenv("QUARNEL_COMPARE_DIR"); d != nullptr && *d != '\0') return d;
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path();
}

// The plain file and its container, made once; every file run reads a file
// the page cache already holds.
struct FileFixture {
  fs::path dir, plain, container, restored;
  FileFixture() {
    dir = file_folder() / ("quarnel-compare-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    plain = dir / "plain.bin";
    container = dir / "plain.qrn";
    restored = dir / "restored.bin";
    const auto block = random_buffer(16 * MiB, 99);
    std::ofstream out(plain, std::ios::binary);
    for (std::size_t done = 0; done < g_file_size; done += block.size())
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min(block.size(), g_file_size - done)));
  }
  ~FileFixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void warm(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> chunk(4 * MiB);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    }
  }
};

FileFixture& files() {
  static FileFixture f;
  return f;
}

void ours_file(benchmark::State& state, bool encrypt, bool cbc, int threads) {
  FileFixture& f = files();
  TQuarnel q;
  q.CBCMode(cbc);
  q.ThreadCount(threads);
  q.BufferSize(65536);
  // The container for the decryption runs, in this mode.
  if (q.EncryptFile(f.plain.string(), f.container.string()) != quarnel::Ok) {
    state.SkipWithError("EncryptFile failed");
    return;
  }
  f.warm(encrypt ? f.plain : f.container);
  for (auto _ : state) {
    const std::int32_t r = encrypt ? q.EncryptFile(f.plain.string(), f.container.string())
                                   : q.DecryptFile(f.container.string(), f.restored.string());
    if (r != quarnel::Ok) {
      state.SkipWithError("file operation failed");
      return;
    }
  }
  set_bytes(state, g_file_size);
}

// ---- peers ------------------------------------------------------------------

// OpenSSL: one block per call in the independent-block form, its own loop in CBC.
void openssl_blocks(benchmark::State& state, bool encrypt) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto& buf = buffer(n);
  BF_KEY key;
  BF_set_key(&key, sizeof kPeerKey, kPeerKey);
  const int dir = encrypt ? BF_ENCRYPT : BF_DECRYPT;
  for (auto _ : state) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) BF_ecb_encrypt(buf.data() + i, buf.data() + i, &key, dir);
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

void openssl_cbc(benchmark::State& state, bool encrypt) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto& buf = buffer(n);
  BF_KEY key;
  BF_set_key(&key, sizeof kPeerKey, kPeerKey);
  for (auto _ : state) {
    unsigned char iv[8] = {};
    BF_cbc_encrypt(buf.data(), buf.data(), static_cast<long>(n), &key, iv, encrypt ? BF_ENCRYPT : BF_DECRYPT);
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

void openssl_key_setting(benchmark::State& state) {
  BF_KEY key;
  for (auto _ : state) {
    BF_set_key(&key, sizeof kPeerKey, kPeerKey);
    benchmark::DoNotOptimize(key);
  }
}

void botan_blocks(benchmark::State& state, bool encrypt) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto& buf = buffer(n);
  auto cipher = Botan::BlockCipher::create_or_throw("Blowfish");
  cipher->set_key(kPeerKey, sizeof kPeerKey);
  for (auto _ : state) {
    if (encrypt) {
      cipher->encrypt_n(buf.data(), buf.data(), n / 8);
    } else {
      cipher->decrypt_n(buf.data(), buf.data(), n / 8);
    }
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

void botan_cbc(benchmark::State& state, bool encrypt) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto& buf = buffer(n);
  auto mode = Botan::Cipher_Mode::create_or_throw("Blowfish/CBC/NoPadding",
                                                  encrypt ? Botan::ENCRYPTION : Botan::DECRYPTION);
  mode->set_key(kPeerKey, sizeof kPeerKey);
  const std::uint8_t iv[8] = {};
  for (auto _ : state) {
    mode->start(iv, sizeof iv);
    mode->process(buf.data(), n);
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

void botan_key_setting(benchmark::State& state) {
  auto cipher = Botan::BlockCipher::create_or_throw("Blowfish");
  for (auto _ : state) cipher->set_key(kPeerKey, sizeof kPeerKey);
}

// ISA-L's crc32_ieee inverts the register on the way in and out; undoing
// both gives our checksum (checked in main against our check values).
std::uint32_t isal_checksum(std::uint32_t seed, const std::uint8_t* p, std::size_t n) {
  return ~crc32_ieee(~seed, p, n);
}

void isal_crc(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& buf = buffer(n);
  for (auto _ : state) benchmark::DoNotOptimize(isal_checksum(quarnel::kChecksumSeed, buf.data(), n));
  set_bytes(state, n);
}

// ---- the table ----------------------------------------------------------------

struct Measured {
  double bytes_per_second = 0;  // 0 for timed operations
  double seconds = 0;           // per iteration
};

class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, Measured> results;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      Measured m;
      m.seconds = r.GetAdjustedRealTime() / 1e9;  // benchmarks report in nanoseconds
      const auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) m.bytes_per_second = it->second.value;
      // The name as registered, without the suffixes the options add.
      std::string name = r.benchmark_name();
      for (const char* option : {"/real_time", "/min_time:"}) {
        const auto at = name.find(option);
        if (at != std::string::npos) {
          const auto end = name.find('/', at + 1);
          name.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
      }
      // Of repeated runs, the best: on a shared machine the others measure
      // the neighbours.
      const auto old = results.find(name);
      if (old != results.end() && old->second.seconds <= m.seconds) continue;
      results[name] = m;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The clock the core actually runs at: a chain of dependent additions,
// one per cycle on every x86-64 core.
double measured_hertz() {
#if defined(__x86_64__) && defined(__GNUC__)
  double best = 0;
  for (int trial = 0; trial < 5; ++trial) {
    const std::uint64_t rounds = 20'000'000;
    std::uint64_t x = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < rounds; ++i)
      asm volatile(
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
          "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
          : "+r"(x));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::max(best, 10.0 * static_cast<double>(rounds) / s);
  }
  return best;
#else
  return 0;
#endif
}

struct Contender {
  const char* label;
  std::string name;
};

// False when a row could not be filled.
bool print_table(const std::map<std::string, Measured>& m, double hertz, bool smoke) {
  auto mbs = [&](const std::string& name) {
    const auto it = m.find(name);
    return it == m.end() ? -1.0 : it->second.bytes_per_second / 1e6;
  };
  auto seconds = [&](const std::string& name) {
    const auto it = m.find(name);
    return it == m.end() ? -1.0 : it->second.seconds;
  };
  auto cpb = [&](double mb_per_s) { return hertz > 0 && mb_per_s > 0 ? hertz / (mb_per_s * 1e6) : 0.0; };
  bool missing = false;

  std::printf("\n%-52s %12s  %-28s %12s %8s %7s %7s %5s\n", "operation (16 MiB unless said)", "ours",
              "fastest peer", "peer", "ratio", "goal", "c/B", "met");
  auto row = [&](const std::string& op, double ours, const std::string& unit, const std::string& peer_label,
                 double peer, double ratio, const std::string& goal_text, bool met, double cycles) {
    if (ours < 0 || peer < 0) {
      std::printf("%-52s  MISSING: a measurement did not run\n", op.c_str());
      missing = true;
      return;
    }
    char ours_text[32], peer_text[32], cycles_text[16];
    std::snprintf(ours_text, sizeof ours_text, "%.1f %s", ours, unit.c_str());
    std::snprintf(peer_text, sizeof peer_text, "%.1f %s", peer, unit.c_str());
    if (cycles > 0) {
      std::snprintf(cycles_text, sizeof cycles_text, "%.2f", cycles);
    } else {
      std::snprintf(cycles_text, sizeof cycles_text, "-");
    }
    std::printf("%-52s %12s  %-28s %12s %8.2f %7s %7s %5s\n", op.c_str(), ours_text, peer_label.c_str(),
                peer_text, ratio, goal_text.c_str(), cycles_text, met ? "yes" : "NO");
  };

  auto throughput = [&](const std::string& op, const std::string& ours_name,
                        const std::vector<Contender>& peers, double goal) {
    const double ours = mbs(ours_name);
    double best = -1;
    std::string best_label;
    for (const Contender& c : peers) {
      const double v = mbs(c.name);
      if (v < 0) {
        best = -1;
        break;
      }
      if (v > best) {
        best = v;
        best_label = c.label;
      }
    }
    const double ratio = best > 0 ? ours / best : 0;
    char goal_text[16];
    std::snprintf(goal_text, sizeof goal_text, ">=%.2f", goal);
    row(op, ours, "MB/s", best_label, best, ratio, goal_text, ratio >= goal, cpb(ours));
  };

  const std::string L = "/16777216", S = "/65536";
  for (const auto& [size, label] : {std::pair{L, std::string("")}, std::pair{S, std::string(", 64 KiB")}}) {
    throughput(
        "CBC encryption, both checksums" + label, "ours/cbc_encrypt/threads:1" + size,
        {{"OpenSSL BF_cbc_encrypt", "openssl/cbc_encrypt" + size}, {"Botan CBC", "botan/cbc_encrypt" + size}},
        1.10);
    throughput("plain encryption, 1 thread" + label, "ours/plain_encrypt/threads:1" + size,
               {{"OpenSSL BF_ecb_encrypt", "openssl/ecb_encrypt" + size},
                {"Botan encrypt_n", "botan/encrypt_n" + size}},
               1.30);
    throughput("plain decryption, 1 thread" + label, "ours/plain_decrypt/threads:1" + size,
               {{"OpenSSL BF_ecb_encrypt", "openssl/ecb_decrypt" + size},
                {"Botan decrypt_n", "botan/decrypt_n" + size}},
               1.30);
    throughput(
        "CBC decryption, 1 thread" + label, "ours/cbc_decrypt/threads:1" + size,
        {{"OpenSSL BF_cbc_encrypt", "openssl/cbc_decrypt" + size}, {"Botan CBC", "botan/cbc_decrypt" + size}},
        1.40);
  }
  throughput("plain encryption, 8 threads", "ours/plain_encrypt/threads:8" + L,
             {{"OpenSSL (1 thread)", "openssl/ecb_encrypt" + L}, {"Botan (1 thread)", "botan/encrypt_n" + L}},
             6.0);
  throughput("plain decryption, 8 threads", "ours/plain_decrypt/threads:8" + L,
             {{"OpenSSL (1 thread)", "openssl/ecb_decrypt" + L}, {"Botan (1 thread)", "botan/decrypt_n" + L}},
             6.0);
  throughput(
      "CBC decryption, 8 threads", "ours/cbc_decrypt/threads:8" + L,
      {{"OpenSSL (1 thread)", "openssl/cbc_decrypt" + L}, {"Botan CBC (1 thread)", "botan/cbc_decrypt" + L}},
      6.0);
  throughput("checksum alone", "ours/checksum" + L, {{"ISA-L crc32_ieee", "isal/crc32_ieee" + L}}, 1.40);
  throughput("checksum alone, 64 KiB", "ours/checksum" + S, {{"ISA-L crc32_ieee", "isal/crc32_ieee" + S}},
             1.40);

  // Both checksums as a share of the chained encryption: two passes at the
  // checksum's speed against the whole call.
  {
    const double crc = mbs("ours/checksum" + L), cbc = mbs("ours/cbc_encrypt/threads:1" + L);
    const double share = crc > 0 && cbc > 0 ? 100.0 * 2.0 * cbc / crc : -1;
    row("both checksums, share of CBC encryption time", share, "%", "(no peer)", 0, share / 100, "<3%",
        share < 3.0, 0);
  }

  // Timed rows: the ratio is the peer's time over ours, so above 1 is faster.
  auto timed = [&](const std::string& op, const std::string& ours_name, const std::vector<Contender>& peers,
                   double goal, const std::string& goal_text) {
    const double ours = seconds(ours_name) * 1e6;
    double best = -1;
    std::string best_label;
    for (const Contender& c : peers) {
      const double v = seconds(c.name) * 1e6;
      if (v < 0) {
        best = -1;
        break;
      }
      if (best < 0 || v < best) {
        best = v;
        best_label = c.label;
      }
    }
    const double ratio = ours > 0 ? best / ours : 0;
    row(op, ours, "us", best_label, best, ratio, goal_text, ratio >= goal, 0);
  };
  timed("key setting (521 encipherments), time", "ours/key_setting",
        {{"OpenSSL BF_set_key", "openssl/key_setting"}, {"Botan set_key", "botan/key_setting"}}, 1.0,
        ">=1.00");
  timed("WeakKey, time (ratio: pairwise time / ours)", "ours/weak_key",
        {{"pairwise comparison", "ours/weak_key_pairwise"}}, 100.0, ">=100");

  // The file operations against the in-memory speed of the same mode and
  // thread count.
  auto file_row = [&](const std::string& op, const std::string& file_name, const std::string& memory_name) {
    const double file = mbs(file_name), memory = mbs(memory_name);
    const double ratio = memory > 0 ? file / memory : 0;
    row(op, file, "MB/s", "in memory, same mode", memory, ratio, ">=0.90", ratio >= 0.90, cpb(file));
  };
  const std::string size_label = smoke ? "small" : "256 MiB";
  file_row("EncryptFile chained, 1 thread, " + size_label, "ours/file_encrypt_cbc/threads:1",
           "ours/cbc_encrypt/threads:1" + L);
  file_row("DecryptFile chained, 1 thread, " + size_label, "ours/file_decrypt_cbc/threads:1",
           "ours/cbc_decrypt/threads:1" + L);
  file_row("DecryptFile chained, 8 threads, " + size_label, "ours/file_decrypt_cbc/threads:8",
           "ours/cbc_decrypt/threads:8" + L);
  file_row("EncryptFile plain, 1 thread, " + size_label, "ours/file_encrypt_plain/threads:1",
           "ours/plain_encrypt/threads:1" + L);
  file_row("EncryptFile plain, 8 threads, " + size_label, "ours/file_encrypt_plain/threads:8",
           "ours/plain_encrypt/threads:8" + L);
  file_row("DecryptFile plain, 1 thread, " + size_label, "ours/file_decrypt_plain/threads:1",
           "ours/plain_decrypt/threads:1" + L);
  file_row("DecryptFile plain, 8 threads, " + size_label, "ours/file_decrypt_plain/threads:8",
           "ours/plain_decrypt/threads:8" + L);

  std::printf("\nThread scaling, 16 MiB (MB/s):\n%-22s", "threads");
  for (int t : {1, 2, 4, 8}) std::printf(" %10d", t);
  for (const char* op : {"plain_encrypt", "plain_decrypt", "cbc_decrypt"}) {
    std::printf("\n%-22s", op);
    for (int t : {1, 2, 4, 8})
      std::printf(" %10.1f", mbs("ours/" + std::string(op) + "/threads:" + std::to_string(t) + L));
  }
  std::printf(
      "\n\nc/B: cycles per byte of ours at the measured core clock of %.2f GHz. The file rows run on a\n"
      "warm page cache (the input was read just before), in %s (QUARNEL_COMPARE_DIR sets another).\n",
      hertz / 1e9, file_folder().string().c_str());
  if (missing) std::printf("Some rows are MISSING: see the errors above.\n");
  return !missing;
}

void register_all(bool smoke) {
  using benchmark::RegisterBenchmark;
  for (int threads : {1, 2, 4, 8}) {
    const std::string t = "/threads:" + std::to_string(threads);
    const bool single = threads == 1;
    auto add = [&](const char* name, bool encrypt, bool cbc) {
      auto* b = RegisterBenchmark(("ours/" + std::string(name) + t).c_str(),
                                  [=](benchmark::State& s) { ours_buffer(s, encrypt, cbc, threads); });
      b->Arg(static_cast<std::int64_t>(kLarge))->UseRealTime();
      if (single) b->Arg(static_cast<std::int64_t>(kSmall));
    };
    if (single) add("cbc_encrypt", true, true);
    add("plain_encrypt", true, false);
    add("plain_decrypt", false, false);
    add("cbc_decrypt", false, true);
  }
  for (std::size_t n : {kLarge, kSmall}) {
    const auto a = static_cast<std::int64_t>(n);
    RegisterBenchmark("openssl/ecb_encrypt", [](benchmark::State& s) { openssl_blocks(s, true); })->Arg(a);
    RegisterBenchmark("openssl/ecb_decrypt", [](benchmark::State& s) { openssl_blocks(s, false); })->Arg(a);
    RegisterBenchmark("openssl/cbc_encrypt", [](benchmark::State& s) { openssl_cbc(s, true); })->Arg(a);
    RegisterBenchmark("openssl/cbc_decrypt", [](benchmark::State& s) { openssl_cbc(s, false); })->Arg(a);
    RegisterBenchmark("botan/encrypt_n", [](benchmark::State& s) { botan_blocks(s, true); })->Arg(a);
    RegisterBenchmark("botan/decrypt_n", [](benchmark::State& s) { botan_blocks(s, false); })->Arg(a);
    RegisterBenchmark("botan/cbc_encrypt", [](benchmark::State& s) { botan_cbc(s, true); })->Arg(a);
    RegisterBenchmark("botan/cbc_decrypt", [](benchmark::State& s) { botan_cbc(s, false); })->Arg(a);
    RegisterBenchmark("ours/checksum", ours_checksum)->Arg(a);
    RegisterBenchmark("isal/crc32_ieee", isal_crc)->Arg(a);
  }
  RegisterBenchmark("ours/key_setting", ours_key_setting);
  RegisterBenchmark("openssl/key_setting", openssl_key_setting);
  RegisterBenchmark("botan/key_setting", botan_key_setting);
  RegisterBenchmark("ours/weak_key", ours_weak_key);
  RegisterBenchmark("ours/weak_key_pairwise", ours_weak_key_pairwise);
  struct FileCase {
    const char* name;
    bool encrypt, cbc;
    int threads;
  };
  for (const FileCase& c : {FileCase{"ours/file_encrypt_cbc/threads:1", true, true, 1},
                            FileCase{"ours/file_decrypt_cbc/threads:1", false, true, 1},
                            FileCase{"ours/file_decrypt_cbc/threads:8", false, true, 8},
                            FileCase{"ours/file_encrypt_plain/threads:1", true, false, 1},
                            FileCase{"ours/file_encrypt_plain/threads:8", true, false, 8},
                            FileCase{"ours/file_decrypt_plain/threads:1", false, false, 1},
                            FileCase{"ours/file_decrypt_plain/threads:8", false, false, 8}}) {
    auto* b =
        RegisterBenchmark(c.name, [c](benchmark::State& s) { ours_file(s, c.encrypt, c.cbc, c.threads); });
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    if (!smoke) b->MinTime(2.0);  // at least two runs of the slowest, the chained encryption
  }
}

// ISA-L, adapted, must give our check values, or its row would time
// something else.
bool peer_checksum_agrees() {
  struct Check {
    const char* text;
    std::uint32_t crc;
  };
  for (const Check& c :
       {Check{"", 0x98765432u}, Check{"abc", 0x1EFF7540u}, Check{"123456789", 0xEFF62314u}}) {
    const std::uint32_t got = isal_checksum(
        quarnel::kChecksumSeed, reinterpret_cast<const std::uint8_t*>(c.text), std::strlen(c.text));
    if (got != c.crc) {
      std::fprintf(stderr, "quarnel-compare: ISA-L gives %08X for \"%s\", we expect %08X\n", got, c.text,
                   c.crc);
      return false;
    }
  }
  const auto& data = buffer(kSmall);
  return isal_checksum(quarnel::kChecksumSeed, data.data(), data.size()) ==
         quarnel::crc_update(quarnel::kChecksumSeed, data);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool smoke = false;
  std::string min_time = "--benchmark_min_time=0.01";
  if (auto it = std::find_if(args.begin(), args.end(),
                             [](const char* a) { return std::strcmp(a, "--smoke") == 0; });
      it != args.end()) {
    smoke = true;
    args.erase(it);
    args.push_back(min_time.data());
    g_file_size = 4 * MiB;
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
  register_all(smoke);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  const double hertz = measured_hertz();
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const bool complete = print_table(collector.results, hertz, smoke);
  benchmark::Shutdown();
  return complete ? 0 : 1;
}
