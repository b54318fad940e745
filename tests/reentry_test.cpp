// Calls into a component from inside its own running operation: from its
// progress bar, its source and its sink. None of them changes the running
// operation: operations are refused with Busy, property writes wait for its
// end, and the buffer operations cipher on a chain of their own.
#include <gtest/gtest.h>
#include <quarnel/quarnel.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "file_fixtures.h"

using namespace quarnel;

namespace {

// What one block of text gives under `key` in chained mode, in memory mode.
Bytes block_under(const std::string& key, Bytes text) {
  TQuarnel q;
  q.Key(key);
  q.EncryptBlock(text.data(), static_cast<std::int32_t>(text.size()));
  return text;
}

}  // namespace

// Each call, made from the progress bar of an encryption and of a
// decryption: the operation gives what it gives alone, and afterwards the
// call has had its effect (a property) or none (an operation).
TEST(Reentry, CallsFromTheProgressBarChangeNothingOfTheOperation) {
  TempDir dir;
  const Bytes plain = pattern251(50'000);
  TQuarnel alone;
  alone.Key("first");
  alone.BufferSize(4096);
  Bytes expected;
  ASSERT_EQ(alone.EncryptBytes(plain.data(), plain.size(), expected, "p", 0, kDate), Ok);
  write_file(dir.path("c.qrn"), expected);
  const Bytes text = pattern251(24);

  struct Case {
    const char* name;
    std::function<void(TQuarnel&)> call;        // from inside the operation
    std::function<void(const TQuarnel&)> then;  // once it has ended
  };
  Bytes aside = text;
  std::int32_t refused = -1;
  std::string name = "unset";
  Bytes untouched = {1, 2, 3};
  const Case cases[] = {
      {"Key", [](TQuarnel& q) { q.Key("second"); },
       [&](const TQuarnel& q) {
         EXPECT_EQ(q.Key(), "second");
         TQuarnel second;
         second.Key("second");
         EXPECT_EQ(std::memcmp(&QuarnelInspector::state(q), &QuarnelInspector::state(second),
                               sizeof(quarnel::cipher::CipherState)),
                   0)
             << "the cipher is keyed with the new key";
       }},
      {"KeyFromText", [](TQuarnel& q) { q.KeyFromText("s\xC3\xBC\xC3\x9F"); },
       [](const TQuarnel& q) { EXPECT_EQ(q.Key(), "s\xFC\xDF"); }},
      {"CBCMode", [](TQuarnel& q) { q.CBCMode(false); },
       [](const TQuarnel& q) { EXPECT_FALSE(q.CBCMode()); }},
      {"BufferSize", [](TQuarnel& q) { q.BufferSize(1024); },
       [](const TQuarnel& q) { EXPECT_EQ(q.BufferSize(), 1024); }},
      {"ThreadCount", [](TQuarnel& q) { q.ThreadCount(3); },
       [](const TQuarnel& q) { EXPECT_EQ(q.ThreadCount(), 3); }},
      {"ProgressBar", [](TQuarnel& q) { q.ProgressBar(nullptr); },
       [](const TQuarnel& q) { EXPECT_EQ(q.ProgressBar(), nullptr); }},
      {"ReplaceExisting", [](TQuarnel& q) { q.ReplaceExisting(false); },
       [](const TQuarnel& q) { EXPECT_FALSE(q.ReplaceExisting()); }},
      {"EncryptBlock",
       [&](TQuarnel& q) {
         aside = text;
         q.EncryptBlock(aside.data(), static_cast<std::int32_t>(aside.size()));
       },
       [&](const TQuarnel&) { EXPECT_EQ(aside, block_under("first", text)); }},
      {"EncryptFile", [&](TQuarnel& q) { refused = q.EncryptFile(dir.path("c.qrn"), dir.path("other")); },
       [&](const TQuarnel&) {
         EXPECT_EQ(refused, Busy);
         EXPECT_FALSE(std::filesystem::exists(dir.path("other")));
       }},
      {"EncryptBytes",
       [&](TQuarnel& q) {
         untouched = {1, 2, 3};
         refused = q.EncryptBytes(plain.data(), 10, untouched, "x", 0, kDate);
       },
       [&](const TQuarnel&) {
         EXPECT_EQ(refused, Busy);
         EXPECT_EQ(untouched, (Bytes{1, 2, 3}));
       }},
      {"DecryptBytes",
       [&](TQuarnel& q) { refused = q.DecryptBytes(expected.data(), expected.size(), untouched); },
       [&](const TQuarnel&) { EXPECT_EQ(refused, Busy); }},
      {"OriginalFileName", [&](TQuarnel& q) { name = q.OriginalFileName(dir.path("c.qrn")); },
       [&](const TQuarnel&) { EXPECT_EQ(name, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool encrypting : {true, false}) {
      SCOPED_TRACE(encrypting ? "encrypting" : "decrypting");
      TQuarnel q;
      q.Key("first");
      q.BufferSize(4096);
      FirstPositionBar bar;
      bar.at_first = [&] {
        EXPECT_TRUE(q.Busy());
        c.call(q);
      };
      q.ProgressBar(&bar);
      if (encrypting) {
        Bytes container;
        ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), container, "p", 0, kDate), Ok);
        EXPECT_EQ(container, expected);
      } else {
        ASSERT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("back")), Ok);
        EXPECT_EQ(read_file(dir.path("back")), plain);
        EXPECT_EQ(q.StoredName(), "p");
      }
      EXPECT_GT(bar.positions, 1) << "the bar stays attached to the end";
      EXPECT_FALSE(q.Busy());
      EXPECT_TRUE(QuarnelInspector::idle(q));
      c.then(q);
    }
  }
}

namespace {

// Sources and sinks that call back into the component they serve, on
// whichever thread they are called.
class CallingSource : public MemorySource {
 public:
  CallingSource(const Bytes& b, std::function<void()> call) : MemorySource(b.data(), b.size()), call_(call) {}
  std::int32_t Read(void* area, std::int32_t count) override {
    call_();
    return MemorySource::Read(area, count);
  }

 private:
  std::function<void()> call_;
};

class CallingSink : public MemorySink {
 public:
  CallingSink(Bytes& b, std::function<void()> call) : MemorySink(b), call_(call) {}
  bool Write(const void* area, std::size_t count) override {
    call_();
    return MemorySink::Write(area, count);
  }

 private:
  std::function<void()> call_;
};

}  // namespace

// With threads the source and the sink are called on worker threads too,
// each on its own: what they call is refused or deferred there as well.
TEST(Reentry, CallsFromTheSourceAndTheSinkChangeNothingOfTheOperation) {
  const Bytes plain = pattern251(3'000'000);
  TQuarnel alone;
  alone.CBCMode(false);
  Bytes expected;
  ASSERT_EQ(alone.EncryptBytes(plain.data(), plain.size(), expected, "s", 0, kDate), Ok);

  TQuarnel q;
  q.CBCMode(false);
  q.ThreadCount(4);
  std::atomic<int> refusals{0};  // the source and the sink may be called on two threads at once
  auto interfere = [&] {
    q.Key("other");
    q.CBCMode(true);
    Bytes scratch;
    if (q.DecryptBytes(expected.data(), 100, scratch) == Busy) ++refusals;
  };
  Bytes container;
  CallingSource in(plain, interfere);
  CallingSink out(container, interfere);
  ASSERT_EQ(q.EncryptStream(in, out, "s", static_cast<std::int64_t>(plain.size()), 0, kDate), Ok);
  EXPECT_EQ(container, expected);
  EXPECT_GT(refusals, 0);
  EXPECT_EQ(q.Key(), "other");
  EXPECT_TRUE(q.CBCMode());

  q.Key(QUARNEL_DEFAULT_KEY);
  Bytes back;
  CallingSource from(expected, interfere);
  CallingSink to(back, interfere);
  ASSERT_EQ(q.DecryptStream(from, to), Ok);
  EXPECT_EQ(back, plain);
  EXPECT_EQ(q.Key(), "other");
}
