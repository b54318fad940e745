// A walk's listing of a folder: the system's listing gives what
// std::filesystem gives, and it tells whether an output's name is taken as
// a look-up of that name tells it.
#include "cli/listed_names.h"

#include <gtest/gtest.h>
#include <quarnel/file_streams.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/support/files.h"
#include "file_fixtures.h"

using namespace quarnel::cli;

TEST(ListedNames, TellWhatALookUpTells) {
  TempDir dir;
  write_file(dir.path("file"), text_bytes("f"));
  std::filesystem::create_directory(dir.path("folder"));
  std::filesystem::create_symlink("file", dir.path("link"));
  std::filesystem::create_symlink("nowhere", dir.path("dangling"));
  std::filesystem::create_directory_symlink("folder", dir.path("folder-link"));
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);

  std::error_code ec, portable_ec;
  const FolderEntries entries = list_folder(dir.path(), ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(entries.size(), 6u);
  const FolderEntries portable = list_folder_portably(dir.path(), portable_ec);
  ASSERT_EQ(entries.size(), portable.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].first, portable[i].first);
    EXPECT_EQ(entries[i].second.type(), portable[i].second.type()) << entries[i].first;
  }
  // A folder that is not there, and a file that is no folder, fail alike.
  for (const std::string name : {"missing/", "file/"}) {
    EXPECT_TRUE(list_folder(dir.path(name), ec).empty());
    list_folder_portably(dir.path(name), portable_ec);
    ASSERT_TRUE(ec) << name;
    EXPECT_EQ(ec.message(), portable_ec.message()) << name;
  }

  const ListedNames listed(dir.path(), entries);
  for (const std::string name :
       {"file", "folder", "link", "dangling", "folder-link", "fifo", "missing", "FILE", "fil"}) {
    SCOPED_TRACE(name);
    const std::optional<bool> taken = listed.taken(dir.path(name));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, quarnel::cli::support::output_name_taken(dir.path(name), false));
  }
  // Names the listing cannot answer for: those of another folder, and the folder's own.
  for (const std::string name : {"folder/inner", ".", "..", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(listed.taken(dir.path(name)).has_value());
  }
  EXPECT_FALSE(listed.taken(dir.path("file").substr(1)).has_value()) << "another spelling of the folder";
}
