// KeepModificationTime: an output takes its input's modification time, to
// the platform's full precision, set after its last write and before it
// goes to the device, whether it is placed at once or waits for the pass.
#include <gtest/gtest.h>
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "file_fixtures.h"

using namespace quarnel;
namespace pf = quarnel::platform;

namespace {

// A time no file of the test gets by being written: 2001-09-09, with
// nanoseconds a 100 ns clock keeps whole.
#ifdef _WIN32
constexpr std::int64_t kFromEpoch = 11'644'473'600;  // FILETIME counts from 1601
#else
constexpr std::int64_t kFromEpoch = 0;
#endif
constexpr pf::FileTime kPlainTime{kFromEpoch + 1'000'000'000, 123'456'700};
constexpr pf::FileTime kContainerTime{kFromEpoch + 1'000'086'400, 987'654'300};

// On POSIX through the system's own calls, so that the component's
// platform layer is not checked against itself there.
pf::FileTime time_of(const std::string& path) {
#ifdef _WIN32
  const pf::FileHandle f = pf::open_for_reading(path);
  pf::FileState state;
  EXPECT_TRUE(f != pf::kInvalidHandle && pf::file_state(f, state)) << path;
  pf::close(f);
  return state.modified;
#else
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
#endif
}

void set_time(const std::string& path, const pf::FileTime& t) {
#ifdef _WIN32
  const pf::FileHandle f = pf::open_for_writing(path);
  ASSERT_TRUE(f != pf::kInvalidHandle && pf::set_modification_time(f, t)) << path;
  pf::close(f);
#else
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(t.seconds), t.nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
#endif
}

std::string shown(const pf::FileTime& t) {
  return std::to_string(t.seconds) + "." + std::to_string(t.nanoseconds);
}

// `plain` as "plain" and its container as "c.qrn" (made without times),
// each with its own distinctive time.
void make_files(const TempDir& dir, const Bytes& plain) {
  write_file(dir.path("plain"), plain);
  TQuarnel q;
  q.Key("times");
  ASSERT_EQ(q.EncryptFile(dir.path("plain"), dir.path("c.qrn"), "plain"), Ok);
  set_time(dir.path("plain"), kPlainTime);
  set_time(dir.path("c.qrn"), kContainerTime);
}

}  // namespace

// Both directions, placed at once or after the pass, on and off. A 4 KiB
// file is one write at the end; one of 3 MiB on four threads is written in
// batches from a writer thread: a time set before the last write of either
// would be lost to it.
TEST(KeepModificationTime, OutputsTakeTheirInputsTime) {
  struct Case {
    bool encrypt, deferred, keep;
  };
  for (const std::size_t size : {std::size_t{4096}, std::size_t{3} << 20}) {
    for (const Case k : {Case{true, false, true}, Case{true, true, true}, Case{false, false, true},
                         Case{false, true, true}, Case{true, false, false}, Case{true, true, false},
                         Case{false, false, false}, Case{false, true, false}}) {
      SCOPED_TRACE(std::string(k.encrypt ? "encrypt" : "decrypt") + (k.deferred ? ", deferred" : ", direct") +
                   (k.keep ? ", kept" : ", not kept") + ", " + std::to_string(size) + " bytes");
      TempDir dir;
      make_files(dir, pattern251(size));
      TQuarnel q;
      q.Key("times");
      q.ThreadCount(4);
      q.DeferPlacement(k.deferred);
      q.KeepModificationTime(k.keep);
      const std::string out = dir.path("out");
      ASSERT_EQ(k.encrypt ? q.EncryptFile(dir.path("plain"), out) : q.DecryptFile(dir.path("c.qrn"), out),
                Ok);
      if (k.deferred) {
        ASSERT_EQ(q.WaitingOutputs(), 1);
        const auto placed = q.PlaceOutputs();
        ASSERT_EQ(placed.size(), 1u);
        ASSERT_EQ(placed[0].Result, Ok);
      }
      const pf::FileTime source = k.encrypt ? kPlainTime : kContainerTime;
      if (k.keep) {
        EXPECT_EQ(time_of(out), source) << shown(time_of(out));
      } else {
        EXPECT_GT(time_of(out).seconds, source.seconds + 300'000'000) << "the time of writing";
      }
      EXPECT_EQ(time_of(k.encrypt ? dir.path("plain") : dir.path("c.qrn")), source)
          << "the input is untouched";
    }
  }
}

// Damaged data that is kept, and the records a salvage keeps, take the
// container's time too, beside a file that has the name as under it; also
// when a writer thread of their own wrote them.
TEST(KeepModificationTime, DamagedAndSalvagedOutputsTakeTheContainersTime) {
  TempDir dir;
  make_files(dir, pattern251(std::size_t{3} << 20));
  Bytes c = read_file(dir.path("c.qrn"));
  Bytes flipped = c;
  flipped[flipped.size() - 1] ^= 0x01;  // the stored checksum of the cipher bytes
  const Bytes cut(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(c.size() / 2));
  struct Case {
    const char* name;
    Bytes container;
    std::int32_t result;
  };
  for (const Case& k : {Case{"a checksum that differs", flipped, CipherChecksumMismatch},
                        Case{"cut at half, salvaged", cut, RecordCutShort}}) {
    SCOPED_TRACE(k.name);
    write_file(dir.path("bad.qrn"), k.container);
    set_time(dir.path("bad.qrn"), kContainerTime);
    write_file(dir.path("out"), text_bytes("has the name"));
    TQuarnel q;
    q.Key("times");
    q.ThreadCount(4);
    q.Salvage(true);
    q.DeferPlacement(true);  // damaged data never waits
    q.KeepModificationTime(true);
    EXPECT_EQ(q.DecryptFile(dir.path("bad.qrn"), dir.path("out")), k.result);
    ASSERT_EQ(q.OutputFileName(), dir.path("out.damaged"));
    EXPECT_EQ(time_of(dir.path("out.damaged")), kContainerTime) << shown(time_of(dir.path("out.damaged")));
    EXPECT_EQ(read_file(dir.path("out")), text_bytes("has the name"));
    std::filesystem::remove(dir.path("out.damaged"));
  }
}

// Written while an operation runs, the property holds for the next one.
TEST(KeepModificationTime, WrittenDuringAnOperationTakesEffectAfterIt) {
  TempDir dir;
  make_files(dir, pattern251(1000));
  TQuarnel q;
  q.Key("times");
  struct TurningOn : TProgressBar {
    TQuarnel* q = nullptr;
    void Position(std::int32_t) override { q->KeepModificationTime(true); }
  } bar;
  bar.q = &q;
  q.ProgressBar(&bar);
  ASSERT_EQ(q.EncryptFile(dir.path("plain"), dir.path("first")), Ok);
  EXPECT_TRUE(q.KeepModificationTime());
  EXPECT_NE(time_of(dir.path("first")), kPlainTime) << "off for the operation that ran";
  q.ProgressBar(nullptr);
  ASSERT_EQ(q.EncryptFile(dir.path("plain"), dir.path("second")), Ok);
  EXPECT_EQ(time_of(dir.path("second")), kPlainTime);
}

#ifndef _WIN32
// A FIFO written directly keeps its own time: only a new file takes one.
TEST(KeepModificationTime, DeviceWrittenDirectlyIsNotTouched) {
  TempDir dir;
  make_files(dir, pattern251(1000));
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
  set_time(dir.path("fifo"), kPlainTime);
  std::thread reader([&] { read_file(dir.path("fifo")); });
  TQuarnel q;
  q.Key("times");
  q.KeepModificationTime(true);
  EXPECT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("fifo")), Ok);
  // A reader still waiting for a writer (the operation failed before it
  // opened the FIFO) gets one that ends at once.
  if (const int unblock = ::open(dir.path("fifo").c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0)
    ::close(unblock);
  reader.join();
  EXPECT_NE(time_of(dir.path("fifo")), kContainerTime);
}
#endif
