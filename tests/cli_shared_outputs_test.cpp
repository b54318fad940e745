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
