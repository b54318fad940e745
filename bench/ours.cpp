#include "ours.h"

#include <fcntl.h>
#include <quarnel/quarnel.h>
#include <quarnel/result.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "cipher/checksum.h"
#include "cipher/key_check_lanes.h"
#include "cipher/key_schedule.h"
#include "platform/file_services.h"
#include "platform/worker_pool.h"

namespace quarnel_bench {

namespace fs = std::filesystem;

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view part : parts) s.append(part);
  return s;
}

std::vector<std::uint8_t> random_buffer(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  std::mt19937_64 rng(seed);
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t w = rng();
    std::memcpy(v.data() + i, &w, 8);
  }
  return v;
}

std::vector<std::uint8_t>& buffer(std::size_t n) {
  static std::map<std::size_t, std::vector<std::uint8_t>> buffers;
  auto it = buffers.find(n);
  if (it == buffers.end()) it = buffers.emplace(n, random_buffer(n, static_cast<unsigned>(n))).first;
  return it->second;
}

void set_bytes(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

void ours_buffer(benchmark::State& state, Operation op, std::size_t n) {
  auto& buf = buffer(n);
  TQuarnel q;
  q.CBCMode(op.cbc);
  q.ThreadCount(op.threads);
  for (auto _ : state) {
    if (op.encrypt) {
      q.EncryptBlock(buf.data(), static_cast<std::int32_t>(n));
    } else {
      q.DecryptBlock(buf.data(), static_cast<std::int32_t>(n));
    }
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

void ours_checksum(benchmark::State& state, std::size_t n) {
  const auto& buf = buffer(n);
  for (auto _ : state)
    benchmark::DoNotOptimize(quarnel::cipher::crc_update(quarnel::cipher::kChecksumSeed, buf));
  set_bytes(state, n);
}

void ours_key_setting(benchmark::State& state) {
  TQuarnel q;
  int i = 0;
  for (auto _ : state) q.Key(i++ & 1 ? "first key" : "second key");
}

void ours_key_checks(benchmark::State& state, int threads, std::size_t keys) {
  std::vector<quarnel::cipher::TQuarnelKey> filled;
  for (std::size_t i = 0; i < keys; ++i)
    filled.push_back(quarnel::cipher::fill_key("candidate-" + std::to_string(i)));
  std::vector<quarnel::cipher::TCipherBlock> checks(keys);
  const quarnel::cipher::TCipherBlock signature{0x52515648, 0x30303033};
  // The threads take the keys a few lane groups at a time, as the tool's
  // search threads take candidates, so that a thread that loses its
  // processor for a while holds up no other.
  const std::size_t step = 4 * quarnel::cipher::key_check_lanes();
  const std::size_t steps = (keys + step - 1) / step;
  quarnel::platform::WorkerPool pool(static_cast<unsigned>(threads - 1));
  auto part = [&](std::size_t t) {
    const std::size_t from = std::min(keys, t * step), to = std::min(keys, from + step);
    quarnel::cipher::key_checks(filled.data() + from, to - from, signature, checks.data() + from);
  };
  for (auto _ : state) {
    if (threads == 1) {
      for (std::size_t t = 0; t < steps; ++t) part(t);
    } else {
      pool.run(steps, part);
    }
    benchmark::DoNotOptimize(checks.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(keys));
}

void ours_weak_key(benchmark::State& state) {
  TQuarnel q;
  for (auto _ : state) benchmark::DoNotOptimize(q.WeakKey());
}

void ours_weak_key_pairwise(benchmark::State& state) {
  quarnel::cipher::CipherState s;
  quarnel::cipher::expand_key(s, quarnel::cipher::fill_key("lanterns"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.FSBox);
    benchmark::DoNotOptimize(quarnel::cipher::has_repeated_box_entry_pairwise(s.FSBox));
  }
}

// A chain of dependent additions, one per cycle on every x86-64 core.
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

std::string file_folder() {
  if (const char* d = std::getenv("QUARNEL_COMPARE_DIR"); d != nullptr && *d != '\0') return d;
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path().string();
}

namespace {

// The plain file and its container, made once per size; every file run
// reads a file the page cache already holds.
struct FileFixture {
  fs::path dir, plain, container, restored;
  explicit FileFixture(std::size_t size) {
    dir = fs::path(file_folder()) / ("quarnel-compare-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    plain = dir / "plain.bin";
    container = dir / "plain.qrn";
    restored = dir / "restored.bin";
    const auto block = random_buffer(16 * MiB, 99);
    std::ofstream out(plain, std::ios::binary);
    for (std::size_t done = 0; done < size; done += block.size())
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min(block.size(), size - done)));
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

FileFixture& files(std::size_t size) {
  static std::map<std::size_t, FileFixture> fixtures;
  auto it = fixtures.find(size);
  if (it == fixtures.end()) it = fixtures.try_emplace(size, size).first;
  return it->second;
}

}  // namespace

namespace {

// A component set for `op`, and the container its decryptions read, made in
// this mode; false when EncryptFile fails.
bool prepare_file_operation(TQuarnel& q, const Operation& op, const FileFixture& f) {
  q.CBCMode(op.cbc);
  q.ThreadCount(op.threads);
  q.BufferSize(65536);
  return q.EncryptFile(f.plain.string(), f.container.string()) == quarnel::Ok;
}

// One run of the operation into a new file.
bool run_file_operation(TQuarnel& q, const Operation& op, const FileFixture& f) {
  const std::int32_t r = op.encrypt ? q.EncryptFile(f.plain.string(), f.container.string())
                                    : q.DecryptFile(f.container.string(), f.restored.string());
  return r == quarnel::Ok;
}

const fs::path& file_operation_output(const Operation& op, const FileFixture& f) {
  return op.encrypt ? f.container : f.restored;
}

// The runs of a benchmark, each making the file `to` anew with `make`; the
// output of the run before is removed untimed. The first run that fails
// ends the benchmark with `failure`.
template <class Make>
void fresh_output_runs(benchmark::State& state, const fs::path& to, Make make, const char* failure) {
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove(to, ec);
    state.ResumeTiming();
    if (!make()) {
      state.SkipWithError(failure);
      return;
    }
  }
}

}  // namespace

void ours_file(benchmark::State& state, Operation op, std::size_t file_size) {
  FileFixture& f = files(file_size);
  TQuarnel q;
  if (!prepare_file_operation(q, op, f)) {
    state.SkipWithError("EncryptFile failed");
    return;
  }
  f.warm(op.encrypt ? f.plain : f.container);
  // Each run writes a new file: removing the output of the run before is
  // left out of the time. Freeing the pages of a 256 MiB file takes a
  // tmpfs about 45 ms, which any program that replaces a file pays alike.
  fresh_output_runs(
      state, file_operation_output(op, f), [&] { return run_file_operation(q, op, f); },
      "file operation failed");
  set_bytes(state, file_size);
}

namespace {

constexpr std::size_t kFloorBatch = 8 * MiB;  // what the file operations read and write at a time

// A new file at `to`, put on the device and closed after `work` wrote it
// through the handle; false when any step failed.
template <class Work>
bool write_new_file(const std::string& to, Work work) {
  namespace pf = quarnel::platform;
  {
    std::ofstream create(to, std::ios::binary);
  }
  const pf::FileHandle out = pf::open_for_writing(to);
  const bool ok = out != pf::kInvalidHandle && work(out) && pf::flush(out);
  if (out != pf::kInvalidHandle) pf::close(out);
  return ok;
}

// The runs of a benchmark, each a new file written by `work`; the output
// of the run before is removed untimed, as in the file rows.
template <class Work>
void new_file_runs(benchmark::State& state, const std::string& to, Work work) {
  fresh_output_runs(
      state, to, [&] { return write_new_file(to, work); }, "writing the new file failed");
}

bool write_at(quarnel::platform::FileHandle out, const std::uint8_t* area, std::size_t n, std::size_t at) {
  const quarnel::ByteSpan span{area, n};
  return quarnel::platform::write_gathered_at(out, &span, 1, static_cast<std::int64_t>(at));
}

}  // namespace

void copy_at_offsets(benchmark::State& state, int threads, const std::string& from, const std::string& to,
                     std::size_t size) {
  namespace pf = quarnel::platform;
  const pf::FileHandle in = pf::open_for_reading(from);
  if (in == pf::kInvalidHandle) {
    state.SkipWithError("cannot open the file to copy");
    return;
  }
  std::vector<std::uint8_t> areas[2] = {std::vector<std::uint8_t>(kFloorBatch),
                                        std::vector<std::uint8_t>(kFloorBatch)};
  const std::size_t batches = (size + kFloorBatch - 1) / kFloorBatch;
  // Reads the part `part` of `parts` of batch `k` into its area.
  auto read_part = [&](std::size_t k, std::size_t part, std::size_t parts) {
    const std::size_t begin = k * kFloorBatch, n = std::min(kFloorBatch, size - begin);
    const std::size_t from_byte = n * part / parts, to_byte = n * (part + 1) / parts;
    const auto want = static_cast<std::int32_t>(to_byte - from_byte);
    return pf::read_at(in, areas[k % 2].data() + from_byte, want,
                       static_cast<std::int64_t>(begin + from_byte)) == want;
  };
  auto write_batch = [&](pf::FileHandle out, std::size_t k) {
    const std::size_t begin = k * kFloorBatch;
    return write_at(out, areas[k % 2].data(), std::min(kFloorBatch, size - begin), begin);
  };
  new_file_runs(state, to, [&](pf::FileHandle out) {
    if (threads == 1) {
      for (std::size_t k = 0; k < batches; ++k)
        if (!read_part(k, 0, 1) || !write_batch(out, k)) return false;
      return true;
    }
    // As the file operations go: while batch k is read in parts by the
    // other threads, one thread writes batch k - 1 in one write.
    const auto readers = static_cast<std::size_t>(threads - 1);
    std::vector<char> good(static_cast<std::size_t>(threads), 1);
    std::barrier step(threads);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < static_cast<std::size_t>(threads); ++t) {
      workers.emplace_back([&, t] {
        for (std::size_t k = 0; k <= batches; ++k) {
          if (t == readers) {
            if (k > 0 && good[t]) good[t] = write_batch(out, k - 1);
          } else if (k < batches && good[t]) {
            good[t] = read_part(k, t, readers);
          }
          step.arrive_and_wait();
        }
      });
    }
    for (std::thread& w : workers) w.join();
    return std::all_of(good.begin(), good.end(), [](char g) { return g != 0; });
  });
  pf::close(in);
  set_bytes(state, size);
}

void ours_copy_floor(benchmark::State& state, int threads, std::size_t file_size) {
  FileFixture& f = files(file_size);
  f.warm(f.plain);
  copy_at_offsets(state, threads, f.plain.string(), (f.dir / "copy.bin").string(), file_size);
}

namespace {

// The write floor's file: `size` bytes from one area in memory.
bool write_floor_file(const std::string& to, const std::vector<std::uint8_t>& area, std::size_t size) {
  return write_new_file(to, [&](quarnel::platform::FileHandle out) {
    for (std::size_t at = 0; at < size; at += kFloorBatch)
      if (!write_at(out, area.data(), std::min(kFloorBatch, size - at), at)) return false;
    return true;
  });
}

// `from` copied into a new file `to` by the tool, then put on the device;
// false when the tool or the sync failed.
bool run_tool_copy(Tool tool, const std::string& from, const std::string& to) {
  std::vector<std::string> args =
      tool == Tool::Cp ? std::vector<std::string>{"cp", from, to} : std::vector<std::string>{"cat", from};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // cat writes into the new file through its standard output; cp creates it.
  const int out = tool == Tool::Cat ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  pid_t pid = -1;
  int status = -1;
  const bool ran = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                   waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  const int synced = out >= 0 ? out : ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
  const bool ok = ran && synced >= 0 && ::fdatasync(synced) == 0;
  if (synced >= 0) ::close(synced);
  return ok;
}

}  // namespace

void ours_write_floor(benchmark::State& state, std::size_t file_size) {
  FileFixture& f = files(file_size);
  const std::vector<std::uint8_t> area(kFloorBatch, 0x5A);
  const std::string to = (f.dir / "written.bin").string();
  fresh_output_runs(
      state, to, [&] { return write_floor_file(to, area, file_size); }, "writing the new file failed");
  set_bytes(state, file_size);
}

void tool_copy(benchmark::State& state, Tool tool, std::size_t file_size) {
  FileFixture& f = files(file_size);
  f.warm(f.plain);
  const std::string from = f.plain.string(), to = (f.dir / "tool-copy.bin").string();
  fresh_output_runs(
      state, to, [&] { return run_tool_copy(tool, from, to); }, "the copying program failed");
  set_bytes(state, file_size);
}

void paired_with_floors(benchmark::State& state, Operation op, std::size_t file_size,
                        std::vector<PairedRun>& pairs) {
  FileFixture& f = files(file_size);
  TQuarnel q;
  if (!prepare_file_operation(q, op, f)) {
    state.SkipWithError("EncryptFile failed");
    return;
  }
  const std::vector<std::uint8_t> area(kFloorBatch, 0x5A);
  const fs::path floor_file = f.dir / "written.bin", cat_file = f.dir / "tool-copy.bin";
  const fs::path& input = op.encrypt ? f.plain : f.container;
  // Runs one of the three into a new file and gives its seconds, or a
  // negative value when it failed. Before it, untimed: the file of its run
  // before removed, its input read once more into the page cache, and every
  // file's data put on the device, so that no writeback left over from an
  // earlier run falls into this one.
  auto timed = [&](int which) {
    std::error_code ec;
    fs::remove(which == 0 ? file_operation_output(op, f) : which == 1 ? floor_file : cat_file, ec);
    f.warm(which == 0 ? input : f.plain);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = which == 0   ? run_file_operation(q, op, f)
                    : which == 1 ? write_floor_file(floor_file.string(), area, file_size)
                                 : run_tool_copy(Tool::Cat, f.plain.string(), cat_file.string());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return ok ? took.count() : -1.0;
  };
  // One round first, untimed: the first runs after the files were made
  // took many times longer than the rest. A run that happens to take
  // memory the system has not yet made ready for use (on a virtual machine
  // that gives freed memory back to its host, say) can still take several
  // times as long: that is why each ratio is taken within its pair and the
  // pairs' median is the figure.
  for (int which = 0; which < 3; ++which)
    if (timed(which) < 0) {
      state.SkipWithError("a run of the pair failed");
      return;
    }
  for (auto _ : state) {
    // cat first, then an untimed write of the floor's kind: cat writes in
    // pieces of 128 KiB, and on a disk the first writer of large pieces
    // after it took several times longer than the next one did. Then the
    // operation and the floor, each first in turn.
    double seconds[3];
    seconds[2] = timed(2);
    const double settling = timed(1);
    const int first = pairs.size() % 2 == 0 ? 0 : 1;
    seconds[first] = timed(first);
    seconds[1 - first] = timed(1 - first);
    if (settling < 0) seconds[1] = -1;
    if (seconds[0] < 0 || seconds[1] < 0 || seconds[2] < 0) {
      state.SkipWithError("a run of the pair failed");
      return;
    }
    state.SetIterationTime(seconds[0]);
    pairs.push_back({seconds[0], seconds[1], seconds[2]});
  }
  set_bytes(state, file_size);
}

void ours_many_files(benchmark::State& state, int jobs, std::size_t file_size) {
#ifdef QUARNEL_CLI
  FileFixture& f = files(file_size);
  const fs::path in = f.dir / "many", out = f.dir / "many-out";
  fs::create_directories(in);
  fs::create_directories(out);
  std::string command = "QUARNEL_KEY='many files' '" QUARNEL_CLI "' encrypt --force -j " +
                        std::to_string(jobs) + " -O '" + out.string() + "'";
  for (int i = 0; i < 8; ++i) {
    const fs::path p = in / ("file" + std::to_string(i) + ".bin");
    if (!fs::exists(p)) fs::copy_file(f.plain, p);
    command += " '" + p.string() + "'";
  }
  command += " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the tool failed");
      return;
    }
  }
  set_bytes(state, 8 * file_size);
#else
  (void)jobs;
  (void)file_size;
  state.SkipWithError("built without the tool");
#endif
}

const char* routine_name(Routine routine) {
  switch (routine) {
    case Routine::EncryptPlain:
      return "encrypt_plain";
    case Routine::DecryptPlain:
      return "decrypt_plain";
    case Routine::EncryptChained:
      return "encrypt_chained";
    case Routine::DecryptChained:
      return "decrypt_chained";
  }
  return "?";
}

void ours_block_path(benchmark::State& state, const quarnel::cipher::BlockPath& path, Routine routine,
                     std::size_t n) {
  auto& buf = buffer(n);
  quarnel::cipher::CipherState s;
  quarnel::cipher::expand_key(s, quarnel::cipher::fill_key("lanterns"));
  quarnel::cipher::TCipherBlock chain{};
  for (auto _ : state) {
    switch (routine) {
      case Routine::EncryptPlain:
        path.encrypt_plain(s, buf.data(), n / 8);
        break;
      case Routine::DecryptPlain:
        path.decrypt_plain(s, buf.data(), n / 8);
        break;
      case Routine::EncryptChained:
        path.encrypt_chained(s, buf.data(), n / 8, chain);
        break;
      case Routine::DecryptChained:
        path.decrypt_chained(s, buf.data(), n / 8, chain);
        break;
    }
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

}  // namespace quarnel_bench
