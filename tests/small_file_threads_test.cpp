// A file operation starts threads only for a file of more than one batch:
// below that there is nothing to overlap the cipher with.
#include <gtest/gtest.h>

#include <fstream>

#include "component/operation_support.h"
#include "file_fixtures.h"
#include "platform/worker_pool.h"

namespace {

// The component's worker threads now running in this process, known by their name.
std::size_t workers_running() {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == quarnel::platform::kWorkerThreadName) ++n;
  }
  return n;
}

}  // namespace

TEST(SmallFileThreads, OneBatchStartsNoThreadAndMoreDoes) {
#ifndef __linux__
  GTEST_SKIP() << "threads are counted by their names in /proc";
#endif
  TempDir dir;
  constexpr std::int32_t B = 1024;
  const std::size_t one_batch = std::size_t{quarnel::component::kChunksPerBatch} * B;
  for (const std::size_t size : {std::size_t{11}, one_batch, one_batch + 1}) {
    SCOPED_TRACE(size);
    const Bytes plain = pattern251(size);
    write_file(dir.path("p"), plain);
    const std::size_t before = workers_running();
    TQuarnel q;
    q.ThreadCount(8);
    q.BufferSize(B);
    q.Key("threads");
    q.ReplaceExisting(true);
    ASSERT_EQ(q.EncryptFile(dir.path("p"), dir.path("c.qrn")), 0);
    ASSERT_EQ(q.DecryptFile(dir.path("c.qrn"), dir.path("back")), 0);
    EXPECT_EQ(read_file(dir.path("back")), plain);
    EXPECT_EQ(q.ThreadCount(), 8) << "the count is the caller's again";
    if (size <= one_batch) {
      EXPECT_EQ(workers_running(), before);
    } else {
      EXPECT_GT(workers_running(), before);
    }
  }
}
