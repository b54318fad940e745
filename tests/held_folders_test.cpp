// The folders of a walk by paths, held for the command: while held, a
// folder keeps its name (nobody can rename it, or put a junction in its
// place), and one that is a link itself is refused.
#include "cli/held_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "file_fixtures.h"

using quarnel::cli::HeldFolders;
using quarnel::cli::HeldInput;
using quarnel::cli::link_beyond_listing;

TEST(HeldFolders, HeldFolderKeepsItsName) {
#ifndef _WIN32
  GTEST_SKIP() << "walks here go through descriptors; no folder is held";
#else
  TempDir dir;
  std::filesystem::create_directories(dir.path("tree/sub"));
  std::error_code ec;
  {
    HeldFolders held;
    std::string why;
    ASSERT_TRUE(held.hold(dir.path("tree"), true, why)) << why;
    ASSERT_TRUE(held.hold(dir.path("tree/sub"), false, why)) << why;
    std::filesystem::rename(dir.path("tree/sub"), dir.path("tree/moved"), ec);
    EXPECT_TRUE(ec) << "a held folder was renamed";
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("tree/sub")));
    EXPECT_FALSE(held.hold(dir.path("tree/absent"), false, why));
    EXPECT_EQ(why, "it is gone since the walk listed it");
  }
  std::filesystem::rename(dir.path("tree/sub"), dir.path("tree/moved"), ec);
  EXPECT_FALSE(ec) << "a folder stayed held: " << ec.message();
#endif
}

TEST(HeldFolders, LinkBelowANamedFolderIsRefused) {
#ifndef _WIN32
  GTEST_SKIP() << "walks here go through descriptors; a listing tells links apart";
#else
  TempDir dir;
  std::filesystem::create_directories(dir.path("target"));
  std::error_code ec;
  std::filesystem::create_directory_symlink(dir.path("target"), dir.path("link"), ec);
  if (ec || !link_beyond_listing(dir.path("link")))
    GTEST_SKIP() << "this system makes no folder link that shows as a reparse point (Wine)";
  HeldFolders held;
  std::string why;
  EXPECT_FALSE(held.hold(dir.path("link"), false, why));
  EXPECT_TRUE(held.hold(dir.path("link"), true, why)) << why;  // named by the caller: followed
  EXPECT_FALSE(link_beyond_listing(dir.path("target")));
#endif
}

// A walked file held for its operation: nobody may write it meanwhile, and
// one that is no longer a file is refused.
TEST(HeldFolders, HeldInputIsWrittenByNobody) {
#ifndef _WIN32
  GTEST_SKIP() << "walks here reach their files through descriptors; no file is held";
#else
  TempDir dir;
  write_file(dir.path("plain"), text_bytes("plain"));
  std::filesystem::create_directories(dir.path("folder"));
  std::string why;
  {
    HeldInput held;
    ASSERT_TRUE(held.hold(dir.path("plain"), why)) << why;
    std::ofstream writer(dir.path("plain"), std::ios::binary | std::ios::app);
    EXPECT_FALSE(writer.is_open()) << "a held input was opened for writing";
    std::ifstream reader(dir.path("plain"), std::ios::binary);
    EXPECT_TRUE(reader.is_open()) << "a held input cannot be read";
  }
  std::ofstream writer(dir.path("plain"), std::ios::binary | std::ios::app);
  EXPECT_TRUE(writer.is_open()) << "the input stayed held";
  HeldInput folder;
  EXPECT_FALSE(folder.hold(dir.path("folder"), why));
  HeldInput absent;
  EXPECT_FALSE(absent.hold(dir.path("absent"), why));
  EXPECT_EQ(why, "it is gone since the walk listed it");
#endif
}
