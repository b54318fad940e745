// Large calls spread over worker threads must give exactly the bytes and
// checksums of the same call on one thread.
#include <gtest/gtest.h>
#include <quarnel/quarnel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "cipher/checksum.h"
#include "platform/processors.h"
#include "platform/worker_pool.h"
#include "testkit/inspector.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  Bytes bytes;
  std::int32_t plain_crc, encrypted_crc;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome run(std::int32_t threads, bool cbc, bool encrypt, Bytes b) {
  TQuarnel q;
  q.ThreadCount(threads);
  q.CBCMode(cbc);
  if (encrypt) {
    q.EncryptBlock(b.data(), static_cast<std::int32_t>(b.size()));
  } else {
    q.DecryptBlock(b.data(), static_cast<std::int32_t>(b.size()));
  }
  return {std::move(b), q.PlainCRC(), q.EncryptedCRC()};
}

}  // namespace

// Sizes just above the threaded threshold with a ragged tail, and one that
// splits into ranges of unequal block counts; thread counts that divide
// the blocks evenly and ones that do not.
TEST(Threads, NeverChangeAByteOrAChecksum) {
  Rng rng(41);
  for (std::size_t n : {(1u << 20) + 13, (7u << 18) + 8 * 3}) {
    const Bytes data = random_bytes(rng, n);
    for (bool cbc : {true, false}) {
      for (bool encrypt : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << n << (cbc ? " chained " : " plain ") << (encrypt ? "encrypt" : "decrypt"));
        const Outcome one = run(1, cbc, encrypt, data);
        ASSERT_NE(one.bytes, data);
        EXPECT_EQ(one.plain_crc, static_cast<std::int32_t>(quarnel::cipher::crc_reference(
                                     quarnel::cipher::kChecksumSeed, encrypt ? data : one.bytes)));
        for (std::int32_t threads : {2, 5}) EXPECT_EQ(run(threads, cbc, encrypt, data), one) << threads;
      }
    }
  }
}

// In file mode a threaded call carries the chain and both checksums on,
// exactly as one call over the whole stream does.
TEST(Threads, FileModeChunksEqualOneCall) {
  Rng rng(43);
  const Bytes data = random_bytes(rng, 3u << 20);
  TQuarnel whole;
  Bytes once = data;
  whole.EncryptBlock(once.data(), static_cast<std::int32_t>(once.size()));

  TQuarnel q;
  q.ThreadCount(4);
  QuarnelInspector::enter_file_mode(q);
  Bytes pieces = data;
  q.EncryptBlock(pieces.data(), 1 << 20);  // chained encryption: the caller's thread
  q.EncryptBlock(pieces.data() + (1 << 20), 2 << 20);
  EXPECT_EQ(pieces, once);
  EXPECT_EQ(q.EncryptedCRC(), whole.EncryptedCRC());
  QuarnelInspector::enter_file_mode(q);
  q.DecryptBlock(pieces.data(), 1 << 20);  // decryption: spread over the workers
  q.DecryptBlock(pieces.data() + (1 << 20), 2 << 20);
  QuarnelInspector::leave_file_mode(q);
  EXPECT_EQ(pieces, data);
  EXPECT_EQ(q.PlainCRC(), whole.PlainCRC());
  EXPECT_EQ(q.EncryptedCRC(), whole.EncryptedCRC());
}

// A run limited to some of the extra threads leaves the others out (their
// processors go to a thread of the caller's, the file writer), and still
// runs every job once; the next run may have them all again.
TEST(Threads, ARunTakesNoMoreExtraThreadsThanAllowed) {
  quarnel::platform::WorkerPool pool(3);
  for (std::size_t most_extra : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(most_extra);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::vector<int> runs(48, 0);
    pool.run(
        runs.size(),
        [&](std::size_t i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          std::lock_guard<std::mutex> hold(lock);
          threads.insert(std::this_thread::get_id());
          ++runs[i];
        },
        most_extra);
    EXPECT_LE(threads.size(), most_extra + 1);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<std::ptrdiff_t>(runs.size()));
  }
  std::atomic<int> all{0};
  pool.run(16, [&](std::size_t) { ++all; });
  EXPECT_EQ(all, 16);
}

TEST(Threads, CountProperty) {
  TQuarnel q;
  EXPECT_EQ(q.ThreadCount(), 1) << "a component must not start threads unasked";
  struct Case {
    std::int32_t set, expected;
  };
  const auto cores = static_cast<std::int32_t>(quarnel::platform::usable_processors());
  for (const Case& c : {Case{4, 4}, Case{-3, 1}, Case{1000, 64}, Case{0, std::min(cores, 64)}, Case{1, 1}}) {
    q.ThreadCount(c.set);
    EXPECT_EQ(q.ThreadCount(), c.expected) << c.set;
  }
}

TEST(Threads, CpuQuotaGivesWholeProcessors) {
  struct Case {
    const char* line;
    std::optional<unsigned> processors;
  };
  const Case cases[] = {
      {"max 100000", std::nullopt}, {"max 100000\n", std::nullopt},
      {"200000 100000", 2u},        {"150000 100000\n", 2u},
      {"100000 100000", 1u},        {"50000 100000", 1u},
      {"0 100000", std::nullopt},   {"100000 0", std::nullopt},
      {"100000", std::nullopt},     {"12x 100000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quarnel::platform::processors_of_cpu_max(c.line), c.processors) << c.line;
}

#ifdef __linux__
namespace {

// Restores the affinity mask a test changed.
class PinnedCpus {
 public:
  // Pins the process to at most `most` of the CPUs it may now use; gives
  // how many it kept.
  unsigned pin(unsigned most) {
    EXPECT_EQ(sched_getaffinity(0, sizeof before_, &before_), 0);
    cpu_set_t now;
    CPU_ZERO(&now);
    unsigned kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < most; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &now);
        ++kept;
      }
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof now, &now), 0);
    return kept;
  }
  ~PinnedCpus() { sched_setaffinity(0, sizeof before_, &before_); }

 private:
  cpu_set_t before_{};
};

// The cipher threads of this process: the worker threads, known by their
// name (a sanitizer's own threads are not counted).
std::size_t workers_of_this_process() {
  std::size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == quarnel::platform::kWorkerThreadName) ++n;
  }
  return n;
}

std::optional<unsigned> cgroup_quota() {
  std::ifstream in("/sys/fs/cgroup/cpu.max");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return quarnel::platform::processors_of_cpu_max(line);
}

}  // namespace

// Pinned to 3 CPUs, ThreadCount 0 starts at most 3 cipher threads, the
// caller's included, and no fewer than the CPUs allow.
TEST(Threads, ThreadCountZeroFollowsTheAffinityMask) {
  PinnedCpus pinned;
  const unsigned kept = pinned.pin(3);
  unsigned expected = kept;
  if (const auto quota = cgroup_quota()) expected = std::min(expected, *quota);
  EXPECT_EQ(quarnel::platform::usable_processors(), expected);

  ASSERT_EQ(workers_of_this_process(), 0u);
  TQuarnel q;
  q.ThreadCount(0);
  EXPECT_EQ(q.ThreadCount(), static_cast<std::int32_t>(expected));
  q.CBCMode(false);
  std::vector<std::uint8_t> data(4u << 20, 0x5a);
  q.DecryptBlock(data.data(), static_cast<std::int32_t>(data.size()));
  // The workers stay until the component goes: the calling thread and at
  // most two more.
  EXPECT_LE(workers_of_this_process(), 2u);
  EXPECT_EQ(workers_of_this_process(), expected - 1);
}
#endif
