// Runs of the built quarnel tool for the tests: its exit status, what it
// wrote on stdout and stderr.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_fixtures.h"

struct ToolRun {
  int status;
  std::string out, err;
};

inline std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the tool in `dir` with `args`, the key (if any) in QUARNEL_KEY, no
// terminal on stdin.
inline ToolRun run_tool(const TempDir& dir, const std::vector<std::string>& args,
                        const char* key = "correct horse") {
  std::string cmd = "cd " + shell_quoted(dir.path()) + " && ";
  cmd += key ? "QUARNEL_KEY=" + shell_quoted(key) + " " : "env -u QUARNEL_KEY ";
  cmd += "setsid " + shell_quoted(QUARNEL_CLI);
  for (const auto& a : args) cmd += " " + shell_quoted(a);
  const std::string out = dir.path(".stdout"), err = dir.path(".stderr");
  cmd += " >" + shell_quoted(out) + " 2>" + shell_quoted(err) + " </dev/null";
  const int raw = std::system(cmd.c_str());
  ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// In a child process after fork: becomes the tool with `args`; returns
// only when the tool cannot be started.
inline void exec_tool(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(QUARNEL_CLI)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(QUARNEL_CLI, argv.data());
}

// Runs a shell pipeline in `dir` with the tool as $Q and the key set.
inline int run_shell(const TempDir& dir, const std::string& line) {
  const std::string cmd = "cd " + shell_quoted(dir.path()) +
                          " && QUARNEL_KEY='pipe key' Q=" + shell_quoted(QUARNEL_CLI) + " sh -c " +
                          shell_quoted(line) + " 2>.stderr </dev/null";
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
