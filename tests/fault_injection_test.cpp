// The tool with one libc call made to fail (tests/fault_shim.cpp, loaded
// with LD_PRELOAD): the k-th call of a function fails with an errno,
// transfers fewer bytes, or meets a signal. Over encryption, decryption,
// --force, several files at once, standard input and rekeying in place,
// whatever fails:
//   - the inputs are unchanged;
//   - an output that existed is as it was, or (exit 0) complete;
//   - a fresh output name is absent, or complete;
//   - nothing else is left (after SIGKILL, which runs no handler, at most
//     the owner-only temporary file the manual page names);
//   - a failure exits with a status and one line with a reason for each
//     file that failed, and exit 0 means every output is complete.
// The calls are counted in a run without a fault, and a few k of each
// function are tried, the first, the last and some between, not all:
// QUARNEL_FAULT_SEED picks others. Every case runs twice: as the system
// is, and as on a file system without unnamed files, where an output is
// written under a temporary name that an interrupt must remove.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "file_fixtures.h"

namespace {

struct ToolRun {
  int status = -1;  // the exit status, or -1 when a signal ended the tool
  int signal = 0;
  std::string err;
};

// Runs the tool in `dir` with `args`, standard input from `input` (or the
// null device), the key in the environment and `extra` added to it. With
// `closed_err`, its messages go to a pipe that nobody reads any more, as
// after `2>&1 | head -1`.
ToolRun run_tool(const TempDir& dir, const TempDir& aside, const std::vector<std::string>& args,
                 const std::string& input, const std::vector<std::string>& extra, bool closed_err = false) {
  const std::string err = aside.path("stderr");
  std::vector<std::string> argv_s{QUARNEL_CLI};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s{"QUARNEL_KEY=fault key", "PATH=/usr/bin:/bin"};
  env_s.insert(env_s.end(), extra.begin(), extra.end());
  std::vector<char*> argv, env;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_s) env.push_back(e.data());
  env.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int ends[2];
    if (closed_err && ::pipe(ends) == 0) {
      ::close(ends[0]);
      e = ends[1];
      ::signal(SIGPIPE, SIG_DFL);
    }
    if (in < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.path().c_str()) != 0)
      _exit(120);
    ::execve(QUARNEL_CLI, argv.data(), env.data());
    _exit(121);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ToolRun r;
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
  r.err = slurp(err);
  return r;
}

// How an output is judged complete: the plain bytes, or a container of them.
struct Output {
  std::string name;
  bool container;
  const Bytes* plain;
  const char* key = nullptr;  // a container's key when it is not the run's own (rekey's new key)
};

struct Scenario {
  const char* what;
  std::vector<std::string> args;
  std::string input;                    // standard input, in the folder; "" for none
  std::map<std::string, Bytes> before;  // the folder's files before the run
  std::vector<Output> outputs;
};

struct Fault {
  std::string call;
  long at;
  std::string mode;
};

const char* const kModes[] = {"ENOSPC", "short", "EIO", "SIGTERM", "EINTR", "EDQUOT", "SIGKILL", "SIGINT"};

int error_number(const std::string& mode) {
  static const std::map<std::string, int> kErrors = {
      {"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EDQUOT", EDQUOT}, {"EINTR", EINTR}};
  const auto it = kErrors.find(mode);
  return it == kErrors.end() ? 0 : it->second;
}

class FaultInjection : public ::testing::Test {
 protected:
  const Bytes plain_ = pattern251(300'000);
  const Bytes other_ = pattern251(200'003);
  const Bytes old_ = text_bytes("an output that was there before");
  Bytes container_;  // of plain_, in chunks of 1024 bytes: several batches
  TempDir made_;

  void SetUp() override {
    TempDir dir;
    write_file(dir.path("plain"), plain_);
    const ToolRun r =
        run_tool(dir, made_, {"encrypt", "--buffer-size", "1024", "-o", "c.qrn", "plain"}, "", {});
    ASSERT_EQ(r.status, 0) << r.err;
    container_ = read_file(dir.path("c.qrn"));
  }

  // Whether `file` holds `out` complete: its plain bytes, or a container
  // that the tool (without a fault) decrypts to them.
  bool complete(const std::string& file, const Output& out) {
    if (!out.container) return read_file(file) == *out.plain;
    TempDir dir;
    std::filesystem::copy_file(file, dir.path("c"));
    std::vector<std::string> args{"decrypt", "-o", "p", "c"};
    if (out.key != nullptr) {
      write_file(dir.path("k"), text_bytes(out.key));
      args.insert(args.end(), {"--key-file", "k"});
    }
    const ToolRun r = run_tool(dir, made_, args, "", {});
    return r.status == 0 && read_file(dir.path("p")) == *out.plain;
  }

  // One run with `fault`, and every check afterwards.
  std::size_t failed_runs_ = 0;  // runs that ended in a failure or a signal

  bool no_tmpfile_ = false;

  void expect_inputs_and_whole_containers(const TempDir& dir, const std::map<std::string, Bytes>& inputs);

  std::vector<std::string> shim_environment() const {
    std::vector<std::string> env{"LD_PRELOAD=" QUARNEL_FAULT_SHIM};
    if (no_tmpfile_) env.push_back("QUARNEL_NO_TMPFILE=1");
    return env;
  }

  void check(const Scenario& s, const Fault& f) {
    SCOPED_TRACE(std::string(no_tmpfile_ ? "QUARNEL_NO_TMPFILE=1 " : "") + "QUARNEL_FAULT_CALL=" + f.call +
                 " QUARNEL_FAULT_AT=" + std::to_string(f.at) + " QUARNEL_FAULT_MODE=" + f.mode);
    TempDir dir;
    for (const auto& [name, bytes] : s.before) write_file(dir.path(name), bytes);
    std::vector<std::string> env = shim_environment();
    env.insert(env.end(), {"QUARNEL_FAULT_CALL=" + f.call, "QUARNEL_FAULT_AT=" + std::to_string(f.at),
                           "QUARNEL_FAULT_MODE=" + f.mode});
    const ToolRun r = run_tool(dir, made_, s.args, s.input.empty() ? "" : dir.path(s.input), env);
    if (r.signal != 0 || r.status != 0) ++failed_runs_;
    if (r.signal != 0) {
      EXPECT_EQ(std::string(strsignal(r.signal)), strsignal(f.mode == "SIGKILL"  ? SIGKILL
                                                            : f.mode == "SIGINT" ? SIGINT
                                                                                 : SIGTERM))
          << r.err;
    }
    // The inputs, and the outputs as they were or complete.
    std::set<std::string> expected;
    for (const auto& [name, bytes] : s.before) {
      expected.insert(name);
      const bool output =
          std::any_of(s.outputs.begin(), s.outputs.end(), [&](const Output& o) { return o.name == name; });
      if (!output) {
        EXPECT_EQ(read_file(dir.path(name)), bytes) << name << " is an input";
      }
    }
    for (const Output& o : s.outputs) {
      const auto was = s.before.find(o.name);
      if (!std::filesystem::exists(dir.path(o.name))) {
        EXPECT_TRUE(was == s.before.end()) << o.name << " existed and is gone";
        EXPECT_NE(r.status, 0) << o.name << " is missing after exit 0";
        continue;
      }
      expected.insert(o.name);
      const bool whole = complete(dir.path(o.name), o);
      if (r.status == 0) {
        EXPECT_TRUE(whole) << o.name << " is incomplete after exit 0";
      } else {
        EXPECT_TRUE(whole || (was != s.before.end() && read_file(dir.path(o.name)) == was->second))
            << o.name << " is neither as it was nor complete";
      }
    }
    // Nothing else, but after SIGKILL the temporary name of an output.
    for (const std::string& name : dir.listing()) {
      if (expected.count(name) > 0) continue;
      const bool temporary = std::regex_match(name, std::regex(R"(\.quarnel-.*\.tmp)"));
      EXPECT_TRUE(f.mode == "SIGKILL" && temporary) << name << " is left behind";
    }
    // A failure: one line with a reason for each file that failed.
    if (r.signal == 0 && r.status != 0) {
      std::istringstream lines(r.err);
      std::size_t errors = 0;
      for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("quarnel: ", 0), 0u) << line;
        if (line.rfind("quarnel: error: ", 0) != 0) continue;
        ++errors;
        EXPECT_TRUE(std::regex_search(line, std::regex(R"(^quarnel: error: .*\S: \S)")))
            << "no reason: " << line;
      }
      EXPECT_GE(errors, 1u) << r.err;
      EXPECT_LE(errors, s.outputs.size()) << r.err;
      if (const int e = error_number(f.mode); e != 0 && e != EINTR) {
        EXPECT_NE(r.err.find(strerror(e)), std::string::npos) << r.err;
      }
    }
  }

  // The calls of a run without a fault, then a few k of each.
  void run_scenario(const Scenario& s, std::mt19937& random, std::size_t& runs) {
    SCOPED_TRACE(s.what);
    TempDir dir;
    for (const auto& [name, bytes] : s.before) write_file(dir.path(name), bytes);
    const std::string counts = made_.path("counts");
    std::vector<std::string> env = shim_environment();
    env.push_back("QUARNEL_FAULT_COUNTS=" + counts);
    const ToolRun clean = run_tool(dir, made_, s.args, s.input.empty() ? "" : dir.path(s.input), env);
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_FALSE(slurp(counts).empty()) << "the shim was not loaded";
    std::istringstream listed(slurp(counts));
    std::string call;
    long n = 0;
    std::size_t mode = runs;
    while (listed >> call >> n) {
      // unlinkat is the removal of an input, which these scenarios do not
      // ask for (RemovedInputsAlwaysHaveTheirOutput below makes it fail);
      // here it would only meet the removal of a temporary name, which,
      // when it fails, leaves that name.
      if (n == 0 || call == "unlinkat") continue;
      std::set<long> ks{1, n};
      for (int i = 0; i < 2 && n > 2; ++i) ks.insert(std::uniform_int_distribution<long>(2, n - 1)(random));
      for (const long k : ks) {
        check(s, {call, k, kModes[mode++ % std::size(kModes)]});
        ++runs;
      }
    }
  }
};

}  // namespace

TEST_F(FaultInjection, NoFailureLosesAFileOrPassesForSuccess) {
  const Output container{"c.qrn", true, &plain_};
  const Output restored{"back", false, &plain_};
  // Many files at once, each created while others are: an interrupt meets
  // threads that are naming their outputs.
  std::vector<std::string> small_args{"encrypt", "-j", "8", "-O", "."};
  std::map<std::string, Bytes> small_files;
  std::vector<Output> small_outputs;
  std::vector<Bytes> small_plain;
  small_plain.reserve(12);
  for (int i = 0; i < 12; ++i) {
    const std::string name = "s" + std::to_string(i);
    small_plain.push_back(pattern251(100 + static_cast<std::size_t>(i)));
    small_args.push_back(name);
    small_files[name] = small_plain.back();
    small_outputs.push_back({name + ".qrn", true, &small_plain.back()});
  }
  const std::vector<Scenario> scenarios = {
      {"encrypt",
       {"encrypt", "--buffer-size", "1024", "-o", "c.qrn", "plain"},
       "",
       {{"plain", plain_}},
       {container}},
      {"decrypt", {"decrypt", "-o", "back", "c.qrn"}, "", {{"c.qrn", container_}}, {restored}},
      {"encrypt --force over a container",
       {"encrypt", "--force", "--buffer-size", "1024", "-o", "c.qrn", "plain"},
       "",
       {{"plain", plain_}, {"c.qrn", old_}},
       {container}},
      {"decrypt --force over a file",
       {"decrypt", "--force", "-o", "back", "c.qrn"},
       "",
       {{"c.qrn", container_}, {"back", old_}},
       {restored}},
      {"encrypt -j 2, three files",
       {"encrypt", "-j", "2", "--buffer-size", "1024", "-O", ".", "plain", "other", "old"},
       "",
       {{"plain", plain_}, {"other", other_}, {"old", old_}},
       {{"plain.qrn", true, &plain_}, {"other.qrn", true, &other_}, {"old.qrn", true, &old_}}},
      {"encrypt -j 8, many small files", small_args, "", small_files, small_outputs},
      {"encrypt standard input",
       {"encrypt", "--buffer-size", "1024", "-o", "c.qrn", "-"},
       "plain",
       {{"plain", plain_}},
       {container}},
      // Walks: the folder and its files reached through descriptors.
      {"encrypt -r of a folder, two files at once",
       {"encrypt", "-r", "-j", "2", "--buffer-size", "1024", "."},
       "",
       {{"plain", plain_}, {"other", other_}},
       {{"plain.qrn", true, &plain_}, {"other.qrn", true, &other_}}},
      {"decrypt -r of a folder",
       {"decrypt", "-r", "."},
       "",
       {{"c.qrn", container_}},
       {{"plain", false, &plain_}}},
      // The old container stays as it was until the new one takes its name.
      {"rekey in place",
       {"rekey", "--new-key-file", "nk", "c.qrn"},
       "",
       {{"c.qrn", container_}, {"nk", text_bytes("new fault key\n")}},
       {{"c.qrn", true, &plain_, "new fault key\n"}}},
      {"decrypt standard input over a file, --force",
       {"decrypt", "--force", "-o", "back", "-"},
       "c.qrn",
       {{"c.qrn", container_}, {"back", old_}},
       {restored}},
  };
  const char* seed_text = std::getenv("QUARNEL_FAULT_SEED");
  const unsigned seed =
      seed_text != nullptr ? static_cast<unsigned>(std::strtoul(seed_text, nullptr, 10)) : 20u;
  std::mt19937 random(seed);
  std::size_t runs = 0;
  for (const bool no_tmpfile : {false, true}) {
    no_tmpfile_ = no_tmpfile;
    for (const Scenario& s : scenarios) run_scenario(s, random, runs);
  }
  EXPECT_GT(failed_runs_, 0u) << "no fault took effect";
  std::cout << "fault injection: " << runs << " runs, " << failed_runs_
            << " of them failed or met a signal, QUARNEL_FAULT_SEED=" << seed << "\n";
}

// An output takes its input's group where its owner may give it that group;
// where it may not (fchown refused), the output keeps no group bits, so
// that the folder's or the user's group does not read what only the
// input's group could.
TEST_F(FaultInjection, OutputTakesTheInputsGroupOrNoGroupBits) {
  gid_t group = 65534;  // nogroup: root may give any group
  if (::geteuid() != 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(
        static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
    if (other == groups.end()) GTEST_SKIP() << "no second group to give a file";
    group = *other;
  }
  const mode_t mask = ::umask(022);
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "fchown refused" : "fchown allowed");
    TempDir dir;
    write_file(dir.path("plain"), plain_);
    ASSERT_EQ(::chown(dir.path("plain").c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(dir.path("plain").c_str(), 0640), 0);
    std::vector<std::string> env;
    if (refused)
      env = {"LD_PRELOAD=" QUARNEL_FAULT_SHIM, "QUARNEL_FAULT_CALL=fchown", "QUARNEL_FAULT_AT=1",
             "QUARNEL_FAULT_MODE=EPERM"};
    const ToolRun r = run_tool(dir, made_, {"encrypt", "-o", "c.qrn", "plain"}, "", env);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(dir.path("c.qrn").c_str(), &st), 0);
    if (refused) {
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    } else {
      EXPECT_EQ(st.st_gid, group);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
  }
  ::umask(mask);
}

// A mirrored folder follows the files' rule once its files are written: it
// takes its source folder's group where its owner may give it (fchown
// allowed), else it keeps no group bits; a setgid bit it inherited from -O's
// folder stays only with the source's group. Every file here has the group
// its output gets anyway, so the folder's fchown is the first one.
TEST_F(FaultInjection, MirroredFolderTakesTheSourcesGroupOrNoGroupBits) {
  gid_t group = 65534;  // nogroup: root may give any group
  if (::geteuid() != 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(
        static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
    if (other == groups.end()) GTEST_SKIP() << "no second group to give a folder";
    group = *other;
  }
  const mode_t mask = ::umask(022);
  struct Case {
    const char* what;
    bool setgid_output;  // -O's folder setgid in `group`, the source folder in the user's
    bool refused;
    gid_t gid;
    mode_t mode;
  };
  const gid_t own = ::getegid();
  for (const Case& c : {
           Case{"the source's group given", false, false, group, 0750},
           Case{"the source's group refused", false, true, own, 0700},
           Case{"under a setgid folder, the source's group given", true, false, own, 02750},
           Case{"under a setgid folder, the source's group refused", true, true, group, 0700},
       }) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directories(dir.path("tree/sub"));
    std::filesystem::create_directories(dir.path("out"));
    write_file(dir.path("tree/sub/plain"), plain_);
    const gid_t files = c.setgid_output ? group : own;
    ASSERT_EQ(::chown(dir.path("tree/sub/plain").c_str(), static_cast<uid_t>(-1), files), 0);
    ASSERT_EQ(::chown(dir.path("tree/sub").c_str(), static_cast<uid_t>(-1), c.setgid_output ? own : group),
              0);
    ASSERT_EQ(::chmod(dir.path("tree/sub").c_str(), 0750), 0);
    if (c.setgid_output) {
      ASSERT_EQ(::chown(dir.path("out").c_str(), static_cast<uid_t>(-1), group), 0);
      ASSERT_EQ(::chmod(dir.path("out").c_str(), 02755), 0);
    }
    std::vector<std::string> env;
    if (c.refused)
      env = {"LD_PRELOAD=" QUARNEL_FAULT_SHIM, "QUARNEL_FAULT_CALL=fchown", "QUARNEL_FAULT_AT=1",
             "QUARNEL_FAULT_MODE=EPERM"};
    const ToolRun r = run_tool(dir, made_, {"encrypt", "-r", "-O", "out", "tree"}, "", env);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(dir.path("out/sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_TRUE(std::filesystem::exists(dir.path("out/sub/plain.qrn")));
  }
  ::umask(mask);
}

// A call interrupted by a signal (EINTR) is made again: the run succeeds
// as if nothing had happened.
TEST_F(FaultInjection, InterruptedCallsAreMadeAgain) {
  for (const char* call : {"open", "read", "pread", "pwritev", "fsync"}) {
    SCOPED_TRACE(call);
    TempDir dir;
    write_file(dir.path("c.qrn"), container_);
    const ToolRun r = run_tool(dir, made_, {"decrypt", "-o", "back", "c.qrn"}, "",
                               {"LD_PRELOAD=" QUARNEL_FAULT_SHIM, std::string("QUARNEL_FAULT_CALL=") + call,
                                "QUARNEL_FAULT_AT=1", "QUARNEL_FAULT_MODE=EINTR"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.path("back")), plain_);
  }
}

// A full spool folder fails a stream of unknown size with one line that
// names the spool's folder and the system's reason, not the output; no
// output is made and nothing is left, whether the spool has a name or not.
TEST_F(FaultInjection, FullSpoolFolderIsNamed) {
  for (const bool no_tmpfile : {false, true}) {
    SCOPED_TRACE(no_tmpfile ? "named spool" : "unnamed spool");
    TempDir dir, spool;
    write_file(dir.path("plain"), plain_);
    const std::string folder = spool.path("full");
    std::filesystem::create_directory(folder);
    std::vector<std::string> env{"LD_PRELOAD=" QUARNEL_FAULT_SHIM, "QUARNEL_FAULT_CALL=writev",
                                 "QUARNEL_FAULT_AT=1", "QUARNEL_FAULT_MODE=ENOSPC", "TMPDIR=" + folder};
    if (no_tmpfile) env.push_back("QUARNEL_NO_TMPFILE=1");
    const ToolRun r = run_tool(dir, made_, {"encrypt", "-o", "c.qrn", "-"}, dir.path("plain"), env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quarnel: error: \"standard input\": cannot spool to \"" + folder +
                         "\": No space left on device\n");
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"plain"});
    EXPECT_EQ(read_file(dir.path("plain")), plain_);
    EXPECT_EQ(spool.listing(), std::vector<std::string>{"full"});
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

// On a file system that sets no modes (fchmod gives ENOSYS, as FAT through
// FUSE does, or EPERM) an output no more open than asked is written as the
// file system made it: owner-only, as every output is made. One that the
// file system gives more open bits (0755 to every file) is refused with
// one line and nothing left, unless --accept-fs-modes takes it as it is.
TEST_F(FaultInjection, OutputWhereModesCannotBeSet) {
  const mode_t mask = ::umask(022);
  struct Case {
    const char* error;
    const char* fixed;  // the bits the file system gives, or none
    bool accept;
    int status;
    mode_t mode;  // of the output, when it is written
  };
  for (const Case& c : {
           Case{"ENOSYS", nullptr, false, 0, 0600},
           Case{"ENOSYS", "755", false, 2, 0},
           Case{"EPERM", "755", false, 2, 0},
           Case{"ENOSYS", "755", true, 0, 0755},
       }) {
    SCOPED_TRACE(std::string(c.error) + (c.fixed ? std::string(" giving ") + c.fixed : "") +
                 (c.accept ? " --accept-fs-modes" : ""));
    TempDir dir;
    write_file(dir.path("plain"), plain_);
    ASSERT_EQ(::chmod(dir.path("plain").c_str(), 0600), 0);
    std::vector<std::string> env{"LD_PRELOAD=" QUARNEL_FAULT_SHIM, "QUARNEL_FAULT_CALL=fchmod",
                                 "QUARNEL_FAULT_AT=1", std::string("QUARNEL_FAULT_MODE=") + c.error};
    if (c.fixed) env.push_back(std::string("QUARNEL_FAULT_FIXED_MODE=") + c.fixed);
    std::vector<std::string> args{"encrypt", "-o", "c.qrn", "plain"};
    if (c.accept) args.insert(args.begin() + 1, "--accept-fs-modes");
    const ToolRun r = run_tool(dir, made_, args, "", env);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_EQ(
          r.err,
          "quarnel: error: \"c.qrn\": not written: its file system sets no permission bits, and those it "
          "gives are more open than the output's (--accept-fs-modes writes it anyway)\n");
      EXPECT_EQ(dir.listing(), std::vector<std::string>{"plain"});
      continue;
    }
    EXPECT_TRUE(complete(dir.path("c.qrn"), {"c.qrn", true, &plain_}));
    struct stat st {};
    ASSERT_EQ(::stat(dir.path("c.qrn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode) << std::oct << (st.st_mode & 0777);
  }
  ::umask(mask);
}

// Names that may fold together (README.txt, readme.txt) into one output
// folder: the folder's file system is asked by a probe made there. Where
// the probe cannot be made, they count as one output: the first is done and
// the later refused. An interrupt while the probe exists ends the tool only
// once it is gone (the signal comes as the probe is to be removed).
TEST_F(FaultInjection, NamesThatMayFoldWhereNothingCanBeProbed) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("out"));
  write_file(dir.path("README.txt"), text_bytes("upper"));
  write_file(dir.path("readme.txt"), text_bytes("lower"));
  const std::vector<std::string> args{"encrypt", "-O", "out", "README.txt", "readme.txt"};
  const std::string shim = "LD_PRELOAD=" QUARNEL_FAULT_SHIM;
  ToolRun r = run_tool(dir, made_, args, "",
                       {shim, "QUARNEL_FAULT_CALL=mkdir", "QUARNEL_FAULT_AT=1", "QUARNEL_FAULT_MODE=EACCES"});
  EXPECT_EQ(r.status, 73) << r.err;
  EXPECT_NE(
      r.err.find("\"readme.txt\": not done: its output \"out/readme.txt.qrn\" is \"out/README.txt.qrn\" of "
                 "\"README.txt\", which comes first, in a folder whose file system may ignore case and "
                 "normalisation (it could not be asked)"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(TempDir::listing_of(dir.path("out")), std::vector<std::string>{"README.txt.qrn"});

  std::filesystem::remove(dir.path("out/README.txt.qrn"));
  for (const char* mode : {"SIGTERM", "SIGINT"}) {
    SCOPED_TRACE(mode);
    r = run_tool(
        dir, made_, args, "",
        {shim, "QUARNEL_FAULT_CALL=remove", "QUARNEL_FAULT_AT=1", std::string("QUARNEL_FAULT_MODE=") + mode});
    EXPECT_NE(r.signal, 0) << r.err;
    EXPECT_TRUE(TempDir::listing_of(dir.path("out")).empty()) << TempDir::listing_of(dir.path("out"))[0];
  }
}

// A termination signal at the moment the named spool's name is removed
// leaves nothing in the spool's folder: the name goes before the signal
// ends the tool. The signal stops the operation, unless its one batch is
// under way by then: the output is then absent or complete.
TEST_F(FaultInjection, TerminationAtTheSpoolsRemovalLeavesNoSpool) {
  TempDir dir, spool;
  write_file(dir.path("plain"), plain_);
  const std::vector<std::string> env{
      "LD_PRELOAD=" QUARNEL_FAULT_SHIM, "QUARNEL_FAULT_CALL=unlink", "QUARNEL_FAULT_AT=1",
      "QUARNEL_FAULT_MODE=SIGTERM",     "TMPDIR=" + spool.path(),    "QUARNEL_NO_TMPFILE=1"};
  const ToolRun r = run_tool(dir, made_, {"encrypt", "-o", "c.qrn", "-"}, dir.path("plain"), env);
  EXPECT_EQ(r.signal, SIGTERM) << r.err;
  EXPECT_TRUE(spool.listing().empty()) << spool.listing()[0];
  if (dir.listing().size() == 2) {
    EXPECT_TRUE(complete(dir.path("c.qrn"), {"c.qrn", true, &plain_})) << r.err;
  } else {
    EXPECT_EQ(dir.listing(), std::vector<std::string>{"plain"});
  }
}

// --salvage past a bad chunk length where a later record cannot be read
// (EIO on the second last read of the salvage, the data of the second last
// record): that record becomes zeros, and so do the first 8 bytes of the
// record after it, whose chain is gone; every other byte comes back.
TEST_F(FaultInjection, SalvageGivesZerosForARecordThatCannotBeRead) {
  TempDir dir;
  const std::size_t header = 43 + 5, record = 4 + 1024;
  Bytes bad = container_;
  bad[header + 10 * record + 3] = 0x40;
  write_file(dir.path("bad.qrn"), bad);
  const std::vector<std::string> args{"decrypt", "--salvage", "--threads", "1", "-o", "out", "bad.qrn"};
  const std::string counts = made_.path("counts");
  ToolRun r =
      run_tool(dir, made_, args, "", {"LD_PRELOAD=" QUARNEL_FAULT_SHIM, "QUARNEL_FAULT_COUNTS=" + counts});
  ASSERT_EQ(r.status, 12) << r.err;
  EXPECT_EQ(read_file(dir.path("out")), plain_);
  std::istringstream listed(slurp(counts));
  long preads = 0;
  for (std::string call; listed >> call >> preads && call != "pread";) {
  }
  ASSERT_GT(preads, 2);
  std::filesystem::remove(dir.path("out"));
  r = run_tool(dir, made_, args, "",
               {"LD_PRELOAD=" QUARNEL_FAULT_SHIM, "QUARNEL_FAULT_CALL=pread",
                "QUARNEL_FAULT_AT=" + std::to_string(preads - 1), "QUARNEL_FAULT_MODE=EIO"});
  EXPECT_EQ(r.status, 12) << r.err;
  Bytes expected = plain_;
  const std::size_t hole = 291 * 1024;
  std::fill(expected.begin() + static_cast<std::ptrdiff_t>(hole),
            expected.begin() + static_cast<std::ptrdiff_t>(hole + 1024 + 8), 0);
  EXPECT_EQ(read_file(dir.path("out")), expected);
  EXPECT_NE(r.err.find("salvaged " + std::to_string(300'000 - 1032) +
                       " of the 300000 bytes into \"out\"; the "
                       "damage starts at byte " +
                       std::to_string(header + 10 * record) + " of the container; 2 holes in its place\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(
      r.err.find("hole of 1032 bytes at plain byte " + std::to_string(hole) + ", record at container byte " +
                 std::to_string(header + 291 * record) + ": zeros in the output\n"),
      std::string::npos)
      << r.err;
}

// The outputs of several files wait for one pass that puts them on the
// device and names them: a permission, a sync or a naming that fails there
// fails exactly its own file, in one line with the system's reason; its
// output is gone and the others are placed, complete. With and without
// unnamed files, where the naming is a rename that the shim does not see.
// The permissions and namings are made in order; the syncs run on several
// threads, so the file that meets the k-th sync is the one its line names.
TEST_F(FaultInjection, FailureInThePassFailsItsFileAlone) {
  const std::vector<std::string> inputs{"a", "b", "c", "d"};
  const struct {
    const char* call;
    long at;
    const char* mode;
    int error;
    const char* failing;
  } kCases[] = {
      {"fchmod", 1, "EIO", EIO, "a"},
      {"fsync", 2, "EIO", EIO, nullptr},
      {"linkat", 3, "ENOSPC", ENOSPC, "c"},
  };
  for (const bool no_tmpfile : {false, true}) {
    no_tmpfile_ = no_tmpfile;
    for (const auto& c : kCases) {
      if (no_tmpfile && std::string(c.call) == "linkat") continue;
      SCOPED_TRACE(std::string(no_tmpfile ? "QUARNEL_NO_TMPFILE=1 " : "") + c.call + " " + c.mode);
      TempDir dir;
      std::map<std::string, Bytes> plain;
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        plain[inputs[i]] = pattern251(3000 + i);
        write_file(dir.path(inputs[i]), plain[inputs[i]]);
      }
      std::vector<std::string> env = shim_environment();
      env.insert(env.end(),
                 {std::string("QUARNEL_FAULT_CALL=") + c.call, "QUARNEL_FAULT_AT=" + std::to_string(c.at),
                  std::string("QUARNEL_FAULT_MODE=") + c.mode});
      std::vector<std::string> args{"encrypt", "-j", "1"};
      args.insert(args.end(), inputs.begin(), inputs.end());
      const ToolRun r = run_tool(dir, made_, args, "", env);
      EXPECT_EQ(r.status, 2) << r.err;
      const std::string start = "quarnel: error: \"";
      const std::size_t at =
          r.err.find(std::string(".qrn\": cannot create or write the output: ") + strerror(c.error) + "\n");
      ASSERT_NE(at, std::string::npos) << r.err;
      const std::size_t line = r.err.rfind(start, at);
      ASSERT_NE(line, std::string::npos) << r.err;
      const std::string failing = r.err.substr(line + start.size(), at - line - start.size());
      if (c.failing != nullptr) {
        EXPECT_EQ(failing, c.failing);
      }
      EXPECT_NE(std::find(inputs.begin(), inputs.end(), failing), inputs.end()) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;
      std::vector<std::string> expected;
      for (const std::string& in : inputs) {
        expected.push_back(in);
        EXPECT_EQ(read_file(dir.path(in)), plain[in]);
        if (in == failing) continue;
        expected.push_back(in + ".qrn");
        EXPECT_TRUE(complete(dir.path(in + ".qrn"), {in + ".qrn", true, &plain[in]})) << in;
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(dir.listing(), expected);
    }
  }
  no_tmpfile_ = false;
}

namespace {

// 300 small inputs in `dir`, each named on `args`: enough that the
// outputs of four files at once wait in several passes.
std::map<std::string, Bytes> many_inputs(const TempDir& dir, std::vector<std::string>& args) {
  std::map<std::string, Bytes> inputs;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "f" + std::to_string(1000 + i);
    inputs[name] = pattern251(100 + static_cast<std::size_t>(i));
    write_file(dir.path(name), inputs[name]);
    args.push_back(name);
  }
  return inputs;
}

}  // namespace

// What a run over `inputs` that a signal ended leaves: every input as it
// was, beside some of them their complete containers (named before the
// signal ended the run: the other components' passes go on meanwhile),
// and nothing else.
void FaultInjection::expect_inputs_and_whole_containers(const TempDir& dir,
                                                        const std::map<std::string, Bytes>& inputs) {
  std::size_t kept = 0;
  for (const std::string& name : dir.listing()) {
    if (const auto in = inputs.find(name); in != inputs.end()) {
      EXPECT_EQ(read_file(dir.path(name)), in->second) << name;
      ++kept;
      continue;
    }
    const auto of = name.ends_with(".qrn") ? inputs.find(name.substr(0, name.size() - 4)) : inputs.end();
    EXPECT_TRUE(of != inputs.end() && complete(dir.path(name), {name, true, &of->second}))
        << name << " is left behind";
  }
  EXPECT_EQ(kept, inputs.size());
}

// Where the system makes no unnamed files, every output that waits for the
// pass has a temporary name: an interrupt in the pass removes them all,
// however many wait on the components of the run together.
TEST_F(FaultInjection, InterruptInThePassLeavesNoWaitingOutput) {
  no_tmpfile_ = true;
  for (const char* mode : {"SIGINT", "SIGTERM"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    std::vector<std::string> args{"encrypt", "-j", "4"};
    const std::map<std::string, Bytes> inputs = many_inputs(dir, args);
    std::vector<std::string> env = shim_environment();
    env.insert(env.end(),
               {"QUARNEL_FAULT_CALL=fsync", "QUARNEL_FAULT_AT=1", std::string("QUARNEL_FAULT_MODE=") + mode});
    const ToolRun r = run_tool(dir, made_, args, "", env);
    EXPECT_NE(r.signal, 0) << r.err;
    expect_inputs_and_whole_containers(dir, inputs);
  }
  no_tmpfile_ = false;
}

// A run whose messages go to a closed pipe (quarnel ... 2>&1 | head -1)
// ends at its first line by SIGPIPE, as any program would; the outputs
// that wait for their pass under temporary names are removed first.
TEST_F(FaultInjection, ClosedMessagePipeLeavesNoWaitingOutput) {
  no_tmpfile_ = true;
  TempDir dir;
  std::vector<std::string> args{"encrypt", "-j", "4"};
  const std::map<std::string, Bytes> inputs = many_inputs(dir, args);
  const ToolRun r = run_tool(dir, made_, args, "", shim_environment(), true);
  EXPECT_EQ(r.signal, SIGPIPE);
  expect_inputs_and_whole_containers(dir, inputs);
  no_tmpfile_ = false;
}

// --remove-input with one call made to fail or meet a signal, at every
// step: reading, writing, naming, syncing the output and its folder, the
// read-back and the removal itself. Whatever happens, an input is gone only
// when its output is complete under its name; an input still there is as
// it was; exit 0 means every input was removed behind a complete output;
// any other status comes with a line that says why.
TEST_F(FaultInjection, RemovedInputsAlwaysHaveTheirOutput) {
  struct Pair {
    std::string input;
    Output output;
  };
  struct RemovalScenario {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, Bytes> before;
    std::vector<Pair> pairs;
  };
  const std::vector<RemovalScenario> scenarios = {
      {"encrypt --check",
       {"encrypt", "--remove-input", "--check", "--buffer-size", "1024", "-o", "c.qrn", "plain"},
       {{"plain", plain_}},
       {{"plain", {"c.qrn", true, &plain_}}}},
      {"decrypt",
       {"decrypt", "--remove-input", "-o", "back", "c.qrn"},
       {{"c.qrn", container_}},
       {{"c.qrn", {"back", false, &plain_}}}},
      {"encrypt -r -j 2 into another folder",
       {"encrypt", "-r", "-j", "2", "--remove-input", "--buffer-size", "1024", "-O", "out", "in"},
       {{"in/plain", plain_}, {"in/other", other_}},
       {{"in/plain", {"out/plain.qrn", true, &plain_}}, {"in/other", {"out/other.qrn", true, &other_}}}},
  };
  std::mt19937 random(7);
  std::size_t runs = 0, removed_runs = 0, kept_runs = 0;
  for (const bool no_tmpfile : {false, true}) {
    no_tmpfile_ = no_tmpfile;
    for (const RemovalScenario& s : scenarios) {
      SCOPED_TRACE(s.what);
      const auto lay_out = [&](const TempDir& dir) {
        std::filesystem::create_directories(dir.path("in"));
        for (const auto& [name, bytes] : s.before) write_file(dir.path(name), bytes);
      };
      TempDir clean_dir;
      lay_out(clean_dir);
      const std::string counts = made_.path("counts");
      std::vector<std::string> env = shim_environment();
      env.push_back("QUARNEL_FAULT_COUNTS=" + counts);
      const ToolRun clean = run_tool(clean_dir, made_, s.args, "", env);
      ASSERT_EQ(clean.status, 0) << clean.err;
      for (const Pair& p : s.pairs) ASSERT_FALSE(std::filesystem::exists(clean_dir.path(p.input)));
      std::istringstream listed(slurp(counts));
      std::string call;
      long n = 0;
      while (listed >> call >> n) {
        if (n == 0) continue;
        std::set<long> ks{1, n};
        if (n > 2) ks.insert(std::uniform_int_distribution<long>(2, n - 1)(random));
        for (const long k : ks) {
          const Fault f{call, k, kModes[runs++ % std::size(kModes)]};
          SCOPED_TRACE(std::string(no_tmpfile ? "QUARNEL_NO_TMPFILE=1 " : "") + "QUARNEL_FAULT_CALL=" + call +
                       " QUARNEL_FAULT_AT=" + std::to_string(k) + " QUARNEL_FAULT_MODE=" + f.mode);
          TempDir dir;
          lay_out(dir);
          std::vector<std::string> fault_env = shim_environment();
          fault_env.insert(fault_env.end(),
                           {"QUARNEL_FAULT_CALL=" + call, "QUARNEL_FAULT_AT=" + std::to_string(k),
                            "QUARNEL_FAULT_MODE=" + f.mode});
          const ToolRun r = run_tool(dir, made_, s.args, "", fault_env);
          for (const Pair& p : s.pairs) {
            const bool input_there = std::filesystem::exists(dir.path(p.input));
            const bool output_there = std::filesystem::exists(dir.path(p.output.name));
            if (input_there) {
              ++kept_runs;
              EXPECT_EQ(read_file(dir.path(p.input)), s.before.at(p.input)) << p.input << " changed";
            } else {
              ++removed_runs;
              EXPECT_TRUE(output_there && complete(dir.path(p.output.name), p.output))
                  << p.input << " is gone without its complete output";
            }
            if (output_there) {
              EXPECT_TRUE(complete(dir.path(p.output.name), p.output)) << p.output.name;
            }
            if (r.signal == 0 && r.status == 0) {
              EXPECT_FALSE(input_there) << p.input << " kept after exit 0";
            }
          }
          if (r.signal == 0 && r.status != 0) {
            EXPECT_TRUE(std::regex_search(r.err, std::regex(R"((^|\n)quarnel: error: .*\S: \S)"))) << r.err;
          }
        }
      }
    }
  }
  EXPECT_GT(removed_runs, 0u);
  EXPECT_GT(kept_runs, 0u) << "no fault kept an input";
  std::cout << "remove-input fault injection: " << runs << " runs\n";
}

// The removal's own steps failing: the output was synced and is complete,
// the input stays, and one line says why, with exit status 2. A folder that
// refuses the removal (EACCES, as a read-only folder gives an ordinary
// user), an output or its folder whose sync fails (the last two fsyncs:
// the output's, then its folder's), a read-back that cannot read the
// restored file (the last pread).
TEST_F(FaultInjection, FailedRemovalKeepsBothWithStatus2) {
  struct Case {
    const char* call;
    long from_end;  // 0 for the call's last one
    const char* mode;
    std::vector<std::string> args;
    const char* input;
    Output output;
    const char* reason;
  };
  const std::vector<std::string> encrypt{"encrypt", "--remove-input", "-o", "c.qrn", "plain"};
  const std::vector<std::string> decrypt{"decrypt", "--remove-input", "-o", "back", "c.qrn"};
  const Case cases[] = {
      {"unlinkat",
       0,
       "EACCES",
       encrypt,
       "plain",
       {"c.qrn", true, &plain_},
       "cannot remove it: Permission denied"},
      {"fsync",
       1,
       "EIO",
       encrypt,
       "plain",
       {"c.qrn", true, &plain_},
       "output could not be put on the device"},
      {"fsync",
       0,
       "EIO",
       decrypt,
       "c.qrn",
       {"back", false, &plain_},
       "folder could not be put on the device"},
      {"pread", 0, "EIO", decrypt, "c.qrn", {"back", false, &plain_}, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.from_end) + " from the end, " + c.mode);
    TempDir dir;
    write_file(dir.path("plain"), plain_);
    write_file(dir.path("c.qrn"), container_);
    std::filesystem::remove(dir.path(c.output.name));
    const std::string counts = made_.path("counts");
    const ToolRun clean = run_tool(dir, made_, c.args, "",
                                   {"LD_PRELOAD=" QUARNEL_FAULT_SHIM, "QUARNEL_FAULT_COUNTS=" + counts});
    ASSERT_EQ(clean.status, 0) << clean.err;
    long last = 0;
    std::istringstream listed(slurp(counts));
    for (std::string call; listed >> call >> last && call != c.call;) {
    }
    ASSERT_GT(last, c.from_end);
    last -= c.from_end;
    write_file(dir.path(c.input), c.input == std::string("plain") ? plain_ : container_);
    std::filesystem::remove(dir.path(c.output.name));
    const ToolRun r =
        run_tool(dir, made_, c.args, "",
                 {"LD_PRELOAD=" QUARNEL_FAULT_SHIM, std::string("QUARNEL_FAULT_CALL=") + c.call,
                  "QUARNEL_FAULT_AT=" + std::to_string(last), std::string("QUARNEL_FAULT_MODE=") + c.mode});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path(c.input)));
    EXPECT_TRUE(complete(dir.path(c.output.name), c.output));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("it is kept, and so is its output"), std::string::npos) << r.err;
  }
}
