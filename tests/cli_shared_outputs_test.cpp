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
