// Stopping a running operation: from its own progress bar and from another
// thread, in each kind of operation, with nothing left behind, and no
// effect where no operation runs.
#include <gtest/gtest.h>
#include <quarnel/quarnel.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "file_fixtures.h"

using namespace quarnel;

namespace {

constexpr std::size_t kPlainSize = 600'000;

}  // namespace

// Each operation stopped at its first progress position ends with Stopped,
// leaves no output or temporary file, and the next operation runs whole.
TEST(Stop, EachOperationStopsFromItsProgressBarAndLeavesNothing) {
  TempDir dir;
  const Bytes plain = pattern251(kPlainSize);
  write_file(dir.path("plain"), plain);
  TQuarnel maker;
  maker.BufferSize(1024);
  ASSERT_EQ(maker.EncryptFile(dir.path("plain"), dir.path("c.qrn")), Ok);
  const Bytes container = read_file(dir.path("c.qrn"));
  const auto before = dir.listing();

  struct Case {
    const char* name;
    std::function<std::int32_t(TQuarnel&)> run;
  };
  Bytes out;
  const Case cases[] = {
      {"EncryptFile", [&](TQuarnel& q) { return q.EncryptFile(dir.path("plain"), dir.path("out")); }},
      {"DecryptFile", [&](TQuarnel& q) { return q.DecryptFile(dir.path("c.qrn"), dir.path("out")); }},
      {"EncryptBytes",
       [&](TQuarnel& q) { return q.EncryptBytes(plain.data(), plain.size(), out, "p", 0, kDate); }},
      {"DecryptBytes", [&](TQuarnel& q) { return q.DecryptBytes(container.data(), container.size(), out); }},
      {"EncryptStream of unknown size",
       [&](TQuarnel& q) {
         MemorySource in(plain.data(), plain.size());
         MemorySink sink(out);
         return q.EncryptStream(in, sink, "p", -1, 0, kDate);
       }},
      {"DecryptStreamToFile",
       [&](TQuarnel& q) {
         MemorySource in(container.data(), container.size());
         return q.DecryptStreamToFile(in, dir.path("out"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::int32_t threads : {1, 4}) {
      SCOPED_TRACE(threads);
      TQuarnel q;
      q.BufferSize(1024);
      q.ThreadCount(threads);
      FirstPositionBar bar;
      bar.at_first = [&q] { q.Stop(); };
      q.ProgressBar(&bar);
      out = {1, 2, 3};
      EXPECT_EQ(c.run(q), Stopped);
      EXPECT_GE(bar.positions, 1);
      EXPECT_LT(bar.positions, 600) << "the operation ran on after its stop";
      EXPECT_EQ(dir.listing(), before) << "an output or a temporary was left";
      if (std::string(c.name) == "EncryptBytes") {
        EXPECT_TRUE(out.empty());
      }
      EXPECT_EQ(q.OutputFileName(), "");
      // The next operation is not stopped.
      bar.at_first = nullptr;
      EXPECT_EQ(c.run(q), Ok);
      std::filesystem::remove(dir.path("out"));
    }
  }
  EXPECT_STREQ(result_message(Stopped), "the operation was stopped");
}

// A Stop with no operation running, before one or after one, does nothing.
TEST(Stop, WithNoOperationRunningItDoesNothing) {
  const Bytes plain = pattern251(100'000);
  TQuarnel q;
  Bytes container;
  q.Stop();
  EXPECT_EQ(q.EncryptBytes(plain.data(), plain.size(), container, "p", 0, kDate), Ok);
  std::thread late([&q] { q.Stop(); });
  late.join();
  Bytes back;
  EXPECT_EQ(q.DecryptBytes(container.data(), container.size(), back), Ok);
  EXPECT_EQ(back, plain);
}

// Another thread stops an operation that waits in its source: the
// operation ends with Stopped once the source returns.
TEST(Stop, AnotherThreadStopsARunningOperation) {
  struct HeldSource : MemorySource {
    using MemorySource::MemorySource;
    std::mutex lock;
    std::condition_variable changed;
    bool reading = false, released = false;
    std::int32_t Read(void* area, std::int32_t count) override {
      std::unique_lock<std::mutex> hold(lock);
      reading = true;
      changed.notify_all();
      changed.wait(hold, [this] { return released; });
      return MemorySource::Read(area, count);
    }
  };
  const Bytes plain = pattern251(kPlainSize);
  HeldSource in(plain.data(), plain.size());
  Bytes container;
  MemorySink out(container);
  TQuarnel q;
  q.BufferSize(1024);
  std::int32_t result = -1;
  std::thread run(
      [&] { result = q.EncryptStream(in, out, "p", static_cast<std::int64_t>(plain.size()), 0, kDate); });
  {
    std::unique_lock<std::mutex> hold(in.lock);
    in.changed.wait(hold, [&] { return in.reading; });
  }
  q.Stop();
  {
    const std::lock_guard<std::mutex> hold(in.lock);
    in.released = true;
  }
  in.changed.notify_all();
  run.join();
  EXPECT_EQ(result, Stopped);
}

// Stop from inside the pass that names waiting outputs: each output ends
// complete under its name.
TEST(Stop, ThePassIsNotStopped) {
  TempDir dir;
  const Bytes plain = pattern251(50'000);
  TQuarnel q;
  q.DeferPlacement(true);
  for (const char* name : {"a", "b", "c"}) {
    write_file(dir.path(name), plain);
    ASSERT_EQ(q.EncryptFile(dir.path(name), dir.path(std::string(name) + ".qrn")), Ok);
  }
  FirstPositionBar bar;
  bar.at_first = [&q] { q.Stop(); };
  q.ProgressBar(&bar);
  std::thread stopper([&q] { q.Stop(); });
  const auto placed = q.PlaceOutputs();
  stopper.join();
  ASSERT_EQ(placed.size(), 3u);
  TQuarnel reader;
  for (const auto& p : placed) {
    EXPECT_EQ(p.Result, Ok) << p.Name;
    EXPECT_EQ(reader.DecryptFile(p.Name, dir.path("back")), Ok) << p.Name;
    EXPECT_EQ(read_file(dir.path("back")), plain);
  }
}
