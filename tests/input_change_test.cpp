// An input written while it is encrypted, even in place at its own size,
// gives result 1 and no container: the container could hold bytes that the
// file never held at any one moment.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "file_fixtures.h"

namespace {

// At its first position, writes one byte into the middle of `path` in place.
struct WritesIntoInput : TProgressBar {
  std::string path;
  bool done = false;
  void Position(std::int32_t) override {
    if (done) return;
    done = true;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(150'000);
    f.put('!');
  }
};

}  // namespace

TEST(InputChange, WrittenInPlaceWhileEncryptedGivesOne) {
#ifdef _WIN32
  GTEST_SKIP() << "the input is open without write sharing: nothing can write it meanwhile";
#endif
  TempDir dir;
  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "written meanwhile" : "left alone");
    write_file(dir.path("p"), pattern251(300'000));
    // An hour old, so that a write now moves the modification time even on
    // a file system whose clock is coarse.
    std::filesystem::last_write_time(dir.path("p"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    WritesIntoInput bar;
    bar.path = written ? dir.path("p") : dir.path("elsewhere");
    write_file(dir.path("elsewhere"), pattern251(200'000));
    TQuarnel q;
    q.ThreadCount(1);
    q.BufferSize(1024);
    q.Key("changed");
    q.ProgressBar(&bar);
    const std::int32_t r = q.EncryptFile(dir.path("p"), dir.path("c.qrn"));
    EXPECT_TRUE(bar.done);
    if (written) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(q.SystemError(), 0) << "no system error: the input changed";
      EXPECT_EQ(dir.listing(), (std::vector<std::string>{"elsewhere", "p"}));
    } else {
      EXPECT_EQ(r, 0);
      std::filesystem::remove(dir.path("c.qrn"));
    }
  }
}

// A write through a shared mapping of the input, made while the input is
// encrypted (at the first position, so always in the middle of it), gives
// result 1 and no container: the first write to each mapped page moves the
// file's modification and change times, which are compared to the
// nanosecond once the input is read.
TEST(InputChange, WrittenThroughAMappingWhileEncryptedGivesOne) {
#ifdef _WIN32
  GTEST_SKIP() << "the input is open without write sharing: no mapping can write it meanwhile";
#else
  TempDir dir;
  write_file(dir.path("p"), pattern251(300'000));
  std::filesystem::last_write_time(dir.path("p"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  const int fd = ::open(dir.path("p").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* area = ::mmap(nullptr, 300'000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(area, MAP_FAILED);
  struct WritesThroughMapping : TProgressBar {
    unsigned char* bytes = nullptr;
    bool done = false;
    void Position(std::int32_t) override {
      if (done) return;
      done = true;
      bytes[150'000] ^= 1;  // no msync: the page is only dirty in memory
    }
  } bar;
  bar.bytes = static_cast<unsigned char*>(area);
  TQuarnel q;
  q.ThreadCount(1);
  q.BufferSize(1024);
  q.Key("mapped");
  q.ProgressBar(&bar);
  const std::int32_t r = q.EncryptFile(dir.path("p"), dir.path("c.qrn"));
  ::munmap(area, 300'000);
  EXPECT_TRUE(bar.done);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"p"}));
#endif
}
