// The file operations read, cipher and write many chunks at a time; the
// containers and restored files must be those of one chunk at a time, also
// where a batch ends, a short chunk opens a batch, or the work spreads over
// worker threads.
#include <gtest/gtest.h>
#include <quarnel/byte_stream.h>
#include <quarnel/result.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>

#include <cerrno>
#endif

#include "component/operation_support.h"
#include "container/file_stream.h"
#include "file_fixtures.h"
#include "platform/clock.h"
#include "platform/file_services.h"

using namespace quarnel;

namespace {

constexpr std::int32_t B = 1024;
constexpr std::size_t kBatch = component::kChunksPerBatch * static_cast<std::size_t>(B);

// A sink that stands for a slow or a failing device: each gathered write
// (the records of one batch or one run) takes `delay` first, and the one
// numbered `fail_at` (counting from 1) fails.
class DeviceSink : public ByteSink {
 public:
  DeviceSink(Bytes& bytes, std::chrono::microseconds delay, int fail_at = 0)
      : memory_(bytes), delay_(delay), fail_at_(fail_at) {}
  bool Write(const void* area, std::size_t count) override { return memory_.Write(area, count); }
  bool WriteGathered(const ByteSpan* spans, std::size_t count) override {
    std::this_thread::sleep_for(delay_);
    if (++gathered_ == fail_at_) return false;
    return ByteSink::WriteGathered(spans, count);
  }

 private:
  MemorySink memory_;
  std::chrono::microseconds delay_;
  int fail_at_;
  std::atomic<int> gathered_{0};
};

// Bytes in memory, counting what has been read of them.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(const Bytes& b) : in_(b.data(), b.size()) {}
  std::int32_t Read(void* area, std::int32_t count) override {
    const std::int32_t got = in_.Read(area, count);
    read_ += got;
    return got;
  }
  std::int64_t Size() const override { return in_.Size(); }
  std::int64_t read() const { return read_; }

 private:
  MemorySource in_;
  std::atomic<std::int64_t> read_{0};
};

// The positions, and whether any came from another thread than the
// caller's: the bar belongs to the caller's window.
struct CallerBar : RecordingBar {
  std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  void Position(std::int32_t value) override {
    if (std::this_thread::get_id() != caller) elsewhere = true;
    RecordingBar::Position(value);
  }
};

// Two components set alike, one on one thread and one on `threads`: what
// the many give (containers, restored bytes, fields, progress positions)
// must be what the one gives.
template <class ManyBar = RecordingBar>
struct OneAndMany {
  OneAndMany(bool cbc, std::int32_t buffer_size, std::int32_t threads, const char* key = nullptr) {
    for (TQuarnel* q : {&one, &many}) {
      if (key != nullptr) q->Key(key);
      q->CBCMode(cbc);
      q->BufferSize(buffer_size);
    }
    many.ThreadCount(threads);
  }
  // Each reports its progress to its own bar.
  void watch_progress() {
    one.ProgressBar(&bar_one);
    many.ProgressBar(&bar_many);
  }
  void forget_positions() {
    bar_one.positions.clear();
    bar_many.positions.clear();
  }
  // The bars first: they outlive the components that report to them.
  RecordingBar bar_one;
  ManyBar bar_many;
  TQuarnel one, many;
};

// The batch areas the records take turns in while a writer of its own writes them.
constexpr std::int64_t kAreas = 4;

// Four threads and the small buffer: the areas come round every few
// chunks. (A decryption takes its mode from the container.)
void on_four_threads(TQuarnel& q, bool cbc = false) {
  q.CBCMode(cbc);
  q.BufferSize(B);
  q.ThreadCount(4);
}

}  // namespace

TEST(FileBatches, ContainersMatchTheModelAcrossBatches) {
  // A whole batch (the next read finds nothing), a short chunk alone in the
  // second batch (its pad bytes come from the first batch's last chunk),
  // and a short chunk that pads to a whole one, two batches on. Before
  // them, containers small enough to be written in one piece: empty, a short
  // chunk, and records just within and just beyond what is held for it.
  const std::size_t sizes[] = {0, 13, 63 * B, 64 * B, kBatch, kBatch + 13, 2 * kBatch + 3 * B + (B - 3)};
  TempDir dir;
  for (bool cbc : {true, false}) {
    for (std::size_t n : sizes) {
      SCOPED_TRACE(std::to_string(n) + (cbc ? " chained" : " plain"));
      TQuarnel q;
      q.Key("batches");
      q.CBCMode(cbc);
      q.BufferSize(B);
      Rng rng(static_cast<unsigned>(n));
      const Bytes plain = random_bytes(rng, n);
      const Bytes c = sound_container(q, dir, plain);
      const std::string name = stored_path(dir, "plain.bin");
      ASSERT_EQ(c,
                model_container(q, cbc, kDate, name, plain, platform::attributes(dir.path("plain.bin")), B));
      const Decrypted back = decrypt_file(q, dir, c);
      EXPECT_EQ(back.result, Ok);
      EXPECT_EQ(back.plain, plain);
    }
  }
}

// Damage after the first batch: each gives its code and leaves no output.
TEST(FileBatches, DamageInALaterBatchGivesItsCode) {
  TempDir dir;
  TQuarnel q;
  q.BufferSize(B);
  const Bytes plain = pattern251(2 * kBatch + 100);
  const Bytes c = sound_container(q, dir, plain);
  const std::size_t header = container::kHeaderFixedLength + stored_path(dir, "plain.bin").size();
  ASSERT_EQ(c.size(), header + 2 * component::kChunksPerBatch * (4 + B) + (4 + 104) + 8);
  const std::size_t record = 4 + B;
  const std::size_t later =
      header + (component::kChunksPerBatch + 5) * record;  // a record in the second batch

  struct Damage {
    const char* name;
    Bytes container;
    std::int32_t expect;
  };
  Bytes cut_in_data(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(later + 4 + 100));
  Bytes cut_in_length(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(later + 2));
  Bytes long_length = c;
  set_field32(long_length, later, B + 1);
  Bytes no_trailer(c.begin(), c.end() - 8);
  Bytes flipped = c;
  flipped[later + 4 + 17] ^= 0x20;
  const Damage damages[] = {
      {"cut inside a record's data", cut_in_data, RecordCutShort},
      {"cut inside a record's length", cut_in_length, RecordCutShort},
      {"record longer than the buffer", long_length, ChunkLengthOutOfRange},
      {"no trailer", no_trailer, CipherChecksumMismatch},
      {"one flipped cipher bit", flipped, CipherChecksumMismatch},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    EXPECT_EQ(decrypt_file(q, dir, d.container).result, d.expect);
    if (d.expect == RecordCutShort || d.expect == ChunkLengthOutOfRange) {
      EXPECT_FALSE(std::filesystem::exists(dir.path("restored")));
    }
  }
}

// From a buffer size of 8192 a batch is large enough for the workers.
TEST(FileBatches, ThreadsGiveTheSameContainerAndFile) {
  TempDir dir;
  Rng rng(47);
  const Bytes plain = random_bytes(rng, (2u << 20) + 8 * 5 + 3);
  for (bool cbc : {false, true}) {
    SCOPED_TRACE(cbc ? "chained" : "plain");
    OneAndMany<> q(cbc, 8192, 4);
    const Bytes c = sound_container(q.one, dir, plain);
    EXPECT_EQ(sound_container(q.many, dir, plain), c);
    const Decrypted back = decrypt_file(q.many, dir, c);
    EXPECT_EQ(back.result, Ok);
    EXPECT_EQ(back.plain, plain);
    EXPECT_EQ(q.many.PlainCRC(), q.one.PlainCRC());
    EXPECT_EQ(q.many.EncryptedCRC(), q.one.EncryptedCRC());
  }
}

// With threads, positioned files are read in parts and written at their
// offsets, beside the cipher. Sizes around chunk and batch ends, over
// several batches and with the reads cut into parts (B 8192: a window of
// about 1 MiB, read in four parts), must give the container, the restored
// file, the fields and the progress positions of one thread. A lone byte
// after whole batches takes its pad from the batch before, whichever of
// the three turning areas holds it.
TEST(FileBatches, PartsAtOffsetsGiveWhatOneThreadGives) {
  constexpr std::int32_t kB = 8192;
  constexpr std::size_t kWide = component::kChunksPerBatch * static_cast<std::size_t>(kB);
  const std::size_t sizes[] = {0,
                               1,
                               kB - 1,
                               kB,
                               kB + 1,
                               kWide - 1,
                               kWide,
                               kWide + 1,
                               2 * kWide + 1,
                               3 * kWide + 1,
                               3 * kWide + 5 * kB + 3};
  TempDir dir;
  for (bool cbc : {false, true}) {
    for (std::size_t n : sizes) {
      SCOPED_TRACE(std::to_string(n) + (cbc ? " chained" : " plain"));
      Rng rng(static_cast<unsigned>(n) + 11);
      const Bytes plain = random_bytes(rng, n);
      OneAndMany<> q(cbc, kB, 8, "parts");
      q.watch_progress();
      const Bytes c = sound_container(q.one, dir, plain);
      const std::string name = stored_path(dir, "plain.bin");
      ASSERT_EQ(c, model_container(q.one, cbc, kDate, name, plain,
                                   platform::attributes(dir.path("plain.bin")), kB));
      ASSERT_EQ(sound_container(q.many, dir, plain), c);
      EXPECT_EQ(q.bar_many.positions, q.bar_one.positions);
      EXPECT_EQ(q.many.EncryptedFileSize(), q.one.EncryptedFileSize());
      EXPECT_EQ(q.many.EncryptedCRC(), q.one.EncryptedCRC());

      q.forget_positions();
      const Decrypted back_one = decrypt_file(q.one, dir, c);
      ASSERT_EQ(back_one.result, Ok);
      const Decrypted back_many = decrypt_file(q.many, dir, c);
      ASSERT_EQ(back_many.result, Ok);
      EXPECT_EQ(back_one.plain, plain);
      EXPECT_EQ(back_many.plain, plain);
      EXPECT_EQ(q.bar_many.positions, q.bar_one.positions);
      EXPECT_EQ(q.many.PlainCRC(), q.one.PlainCRC());
      EXPECT_EQ(q.many.EncryptedCRC(), q.one.EncryptedCRC());
      EXPECT_EQ(q.many.PlainFileSize(), q.one.PlainFileSize());
    }
  }
}

// Damage read in parts: the same codes as in sequence, and a damaged
// record in a later batch is found where one thread finds it.
TEST(FileBatches, PartsAtOffsetsFindTheSameDamage) {
  constexpr std::int32_t kB = 8192;
  TempDir dir;
  TQuarnel q;
  q.BufferSize(kB);
  q.ThreadCount(8);
  const Bytes plain = pattern251(2 * component::kChunksPerBatch * static_cast<std::size_t>(kB) + 77);
  const Bytes c = sound_container(q, dir, plain);
  const std::size_t header = container::kHeaderFixedLength + dir.path("plain.bin").size();
  const std::size_t later = header + (component::kChunksPerBatch + 9) * (4 + static_cast<std::size_t>(kB));
  Bytes cut(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(later + 4 + 100));
  Bytes long_length = c;
  set_field32(long_length, later, kB + 1);
  Bytes flipped = c;
  flipped[later + 4 + 17] ^= 0x20;
  const struct {
    const char* name;
    const Bytes& container;
    std::int32_t expect;
  } damages[] = {{"cut", cut, RecordCutShort},
                 {"long length", long_length, ChunkLengthOutOfRange},
                 {"flipped", flipped, CipherChecksumMismatch}};
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    TQuarnel single;
    single.BufferSize(kB);
    const Decrypted back = decrypt_file(q, dir, d.container);
    const Decrypted back_single = decrypt_file(single, dir, d.container);
    EXPECT_EQ(back.result, d.expect);
    EXPECT_EQ(back_single.result, d.expect);
    EXPECT_EQ(back.plain, back_single.plain);
  }
}

// A writer slower than the cipher: the areas come round while it is
// behind, and the reading must wait for each one to be written. From
// memory (read in sequence) and from a file (read in parts at offsets),
// the container, the restored bytes and the progress positions are those
// of one thread, and every position reaches the bar on the caller's thread.
TEST(FileBatches, AWriterBehindTheCipherGivesWhatOneThreadGives) {
  TempDir dir;
  const std::size_t n = 6 * kBatch + 3 * B + 5;
  const std::string name = dir.path("plain.bin");
  for (bool cbc : {false, true}) {
    for (bool from_file : {false, true}) {
      SCOPED_TRACE(std::string(cbc ? "chained" : "plain") + (from_file ? ", from a file" : ", from memory"));
      Rng rng(cbc ? 3 : 4);
      const Bytes plain = random_bytes(rng, n);
      write_file(name, plain);
      OneAndMany<CallerBar> q(cbc, B, 4, "behind");
      q.watch_progress();
      Bytes expected;
      ASSERT_EQ(q.one.EncryptBytes(plain.data(), plain.size(), expected, name, platform::kAttrNormal, kDate),
                Ok);

      Bytes got;
      DeviceSink slow(got, std::chrono::milliseconds(3));
      const platform::FileHandle file = platform::open_for_reading(name);
      ASSERT_NE(file, platform::kInvalidHandle);
      container::FileSource file_in(file, static_cast<std::int64_t>(n), true);
      MemorySource memory_in(plain.data(), plain.size());
      ByteSource& in = from_file ? static_cast<ByteSource&>(file_in) : memory_in;
      EXPECT_EQ(
          q.many.EncryptStream(in, slow, name, static_cast<std::int64_t>(n), platform::kAttrNormal, kDate),
          Ok);
      platform::close(file);
      EXPECT_EQ(got, expected);
      EXPECT_EQ(q.bar_many.positions, q.bar_one.positions);
      EXPECT_FALSE(q.bar_many.elsewhere);

      q.forget_positions();
      Bytes restored_one, restored;
      ASSERT_EQ(q.one.DecryptBytes(expected.data(), expected.size(), restored_one), Ok);
      write_file(dir.path("in.qrn"), expected);
      const platform::FileHandle container = platform::open_for_reading(dir.path("in.qrn"));
      ASSERT_NE(container, platform::kInvalidHandle);
      container::FileSource container_in(container, static_cast<std::int64_t>(expected.size()), true);
      MemorySource memory_container(expected.data(), expected.size());
      DeviceSink slow_plain(restored, std::chrono::milliseconds(3));
      EXPECT_EQ(q.many.DecryptStream(from_file ? static_cast<ByteSource&>(container_in) : memory_container,
                                     slow_plain),
                Ok);
      platform::close(container);
      EXPECT_EQ(restored, plain);
      EXPECT_EQ(q.bar_many.positions, q.bar_one.positions);
      EXPECT_FALSE(q.bar_many.elsewhere);
      EXPECT_EQ(q.many.PlainCRC(), q.one.PlainCRC());
      EXPECT_EQ(q.many.EncryptedCRC(), q.one.EncryptedCRC());
    }
  }
}

// The writer's failure stops the reading and the cipher within the areas
// already in turn, not at the end of the input; only what was written is
// counted, and the failure is the operation's result.
TEST(FileBatches, AFailingWriteStopsTheReadingPromptly) {
  const std::size_t n = 40 * kBatch;
  constexpr int kFailingWrite = 3;
  const Bytes plain = pattern251(n);
  TQuarnel one;
  one.BufferSize(B);
  Bytes container;
  ASSERT_EQ(one.EncryptBytes(plain.data(), plain.size(), container, "stop.bin", platform::kAttrNormal, kDate),
            Ok);
  for (bool cbc : {false, true}) {
    SCOPED_TRACE(cbc ? "chained" : "plain");
    TQuarnel four;
    on_four_threads(four, cbc);
    RecordingBar bar;
    four.ProgressBar(&bar);
    Bytes got;
    CountingSource in(plain);
    DeviceSink failing(got, std::chrono::microseconds(200), kFailingWrite);
    EXPECT_EQ(four.EncryptStream(in, failing, "stop.bin", static_cast<std::int64_t>(n), platform::kAttrNormal,
                                 kDate),
              CannotCreateOutput);
    EXPECT_LE(in.read(), (kFailingWrite + kAreas + 1) * static_cast<std::int64_t>(kBatch));
    // The header, then the records of the batches before the failing write.
    const std::size_t header = container::kHeaderFixedLength + std::string("stop.bin").size();
    EXPECT_EQ(bar.positions.size(), (kFailingWrite - 1) * component::kChunksPerBatch);
    EXPECT_EQ(got.size(), header + bar.positions.size() * (4 + B));
  }
  TQuarnel four;
  on_four_threads(four);
  RecordingBar bar;
  four.ProgressBar(&bar);
  Bytes got;
  CountingSource in(container);
  DeviceSink failing(got, std::chrono::microseconds(200), kFailingWrite);
  EXPECT_EQ(four.DecryptStream(in, failing), CannotCreateOutput);
  const std::int64_t window = (component::kChunksPerBatch + 1) * std::int64_t{4 + B};
  EXPECT_LE(in.read(), (kFailingWrite + kAreas + 1) * window);
  EXPECT_FALSE(bar.positions.empty());
  EXPECT_EQ(got.size(), bar.positions.size() * B);
}

// An input that holds more than the size it was given, found while the
// writer is still behind on the batches before: the operation ends with 1
// at once, and what the writer still holds stays alive until it stops.
TEST(FileBatches, AnInputLongerThanItsSizeEndsWhileTheWriterIsBehind) {
  const Bytes plain = pattern251(12 * kBatch);
  for (bool cbc : {false, true}) {
    SCOPED_TRACE(cbc ? "chained" : "plain");
    TQuarnel four;
    on_four_threads(four, cbc);
    Bytes got;
    CountingSource in(plain);
    DeviceSink slow(got, std::chrono::milliseconds(5));
    EXPECT_EQ(four.EncryptStream(in, slow, "long.bin", static_cast<std::int64_t>(6 * kBatch),
                                 platform::kAttrNormal, kDate),
              CannotOpenInput);
    EXPECT_LE(in.read(), 7 * static_cast<std::int64_t>(kBatch));
  }
}

#ifndef _WIN32
// A write that fails at its offset on a worker thread: the operation
// fails, the system's reason reaches the caller and no output is left. A
// file size limit makes the positioned writes past it fail (EFBIG).
TEST(FileBatches, AFailingWriteAtAnOffsetIsReported) {
  constexpr std::int32_t kB = 8192;
  TempDir dir;
  const Bytes plain = pattern251(4u << 20);
  TQuarnel q;
  q.BufferSize(kB);
  q.ThreadCount(8);
  const Bytes c = sound_container(q, dir, plain);
  write_file(dir.path("in.qrn"), c);
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = 5u << 19;  // inside the third batch
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  for (bool cbc : {false, true}) {
    SCOPED_TRACE(cbc ? "chained" : "plain");
    q.CBCMode(cbc);
    EXPECT_EQ(q.EncryptFile(dir.path("plain.bin"), dir.path("limited.qrn")), CannotCreateOutput);
    EXPECT_EQ(q.SystemError(), EFBIG);
    EXPECT_FALSE(std::filesystem::exists(dir.path("limited.qrn")));
  }
  EXPECT_EQ(q.DecryptFile(dir.path("in.qrn"), dir.path("restored")), CannotCreateOutput);
  EXPECT_EQ(q.SystemError(), EFBIG);
  EXPECT_FALSE(std::filesystem::exists(dir.path("restored")));
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
}
#endif
