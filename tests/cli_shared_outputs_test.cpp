// Files of one command that would write one output, as the tool runs them:
// the first is done, each later one refused with status 73 naming it, and
// every other file runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "file_fixtures.h"
#include "tool_runs.h"

TEST(CliSharedOutputs, ContainersRestoringUnderOneNameRestoreTheFirst) {
  TempDir dir;
  write_file(dir.path("a"), text_bytes("first"));
  write_file(dir.path("b"), text_bytes("second"));
  write_file(dir.path("c"), text_bytes("other"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "--name", "same", "-o", "one.qrn", "a"}).status, 0);
  ASSERT_EQ(run_tool(dir, {"encrypt", "--name", "same", "-o", "two.qrn", "b"}).status, 0);
  ASSERT_EQ(run_tool(dir, {"encrypt", "c"}).status, 0);

  const ToolRun r = run_tool(dir, {"decrypt", "--json", "-O", "out", "one.qrn", "two.qrn", "c.qrn"});
  EXPECT_EQ(r.status, 73) << r.err;
  EXPECT_EQ(slurp(dir.path("out/same")), "first");
  EXPECT_EQ(slurp(dir.path("out/c")), "other");
  EXPECT_NE(
      r.out.find("{\"file\": \"two.qrn\", \"output\": null, \"status\": 73, \"outcome\": \"same_output\", "
                 "\"error\": \"\\\"two.qrn\\\": not done: its output \\\"out/same\\\" is also that of "
                 "\\\"one.qrn\\\", which comes first\""),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"restored\": 2,"), std::string::npos) << r.out;
}

// A container named twice is rekeyed once; the later name is refused
// naming the first, and the other containers are rekeyed.
TEST(CliSharedOutputs, RekeyOfOneContainerUnderTwoNames) {
  TempDir dir;
  write_file(dir.path("a"), text_bytes("a"));
  write_file(dir.path("b"), text_bytes("b"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "a", "b"}).status, 0);
  write_file(dir.path("new.key"), text_bytes("a new key\n"));
  const ToolRun r = run_tool(dir, {"rekey", "--new-key-file", "new.key", "a.qrn", "./a.qrn", "b.qrn"});
  EXPECT_EQ(r.status, 73) << r.err;
  EXPECT_NE(r.err.find("\"./a.qrn\": not done: it is \"a.qrn\", which comes first"), std::string::npos)
      << r.err;
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(dir.path(name));
    EXPECT_EQ(run_tool(dir, {"decrypt", std::string(name) + ".qrn"}, "a new key").status, 0);
    EXPECT_EQ(slurp(dir.path(name)), name);
  }
}

// caf\xE9 (Latin-1) and "café" (UTF-8) in one folder: the UTF-8 one records
// its name in UTF-8, with a warning, so that the two containers record
// names that differ; a walk of the folder then restores each under its own
// name, the Latin-1 one under its bytes as they stand, with a warning.
TEST(CliSharedOutputs, LatinOneAndUtf8NamesOfOneFolderRestoreApart) {
  TempDir dir;
  const std::string latin = "caf\xe9", utf8 = "caf\xc3\xa9";
  std::filesystem::create_directory(dir.path("tree"));
  write_file(dir.path("tree/" + latin), text_bytes("latin"));
  write_file(dir.path("tree/" + utf8), text_bytes("utf-8"));

  ToolRun r = run_tool(dir, {"encrypt", "-r", "tree"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.err.find("warning: \"tree/caf\xc3\xa9\" records its name in UTF-8: in Windows-1252, as names are "
                 "recorded, it is the name of \"tree/caf\\xe9\", and both would restore alike"),
      std::string::npos)
      << r.err;
  r = run_tool(dir, {"info", "--json", "tree/" + latin + ".qrn", "tree/" + utf8 + ".qrn"});
  EXPECT_NE(r.out.find("\"stored_name_bytes\": \"636166e9\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"stored_name_bytes\": \"636166c3a9\""), std::string::npos) << r.out;

  std::filesystem::remove(dir.path("tree/" + latin));
  std::filesystem::remove(dir.path("tree/" + utf8));
  r = run_tool(dir, {"decrypt", "-r", "tree"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\"tree/caf\\xe9.qrn\" records a name that is not UTF-8"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(dir.path("tree/" + latin)), "latin");
  EXPECT_EQ(slurp(dir.path("tree/" + utf8)), "utf-8");

  // Containers that record the one name alike (made before, or elsewhere):
  // the first restores, the later is refused naming it.
  std::filesystem::create_directory(dir.path("old"));
  for (const char* name : {"a", "b"}) {
    write_file(dir.path(name), text_bytes(name));
    ASSERT_EQ(
        run_tool(dir, {"encrypt", "--name", latin, "-o", std::string("old/") + name + ".qrn", name}).status,
        0);
  }
  r = run_tool(dir, {"decrypt", "-r", "old"});
  EXPECT_EQ(r.status, 73) << r.err;
  EXPECT_EQ(slurp(dir.path("old/" + utf8)), "a");
}
