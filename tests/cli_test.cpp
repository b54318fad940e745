// The quarnel tool end to end: the built program on real files, its exit
// status and its one line on stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "file_fixtures.h"
#include "tool_runs.h"

namespace {

// The most threads the tool ran at once while it decrypted `container` to
// /dev/null, pinned to the first `cpus` CPUs this process may use.
std::size_t most_threads_of_a_run(const TempDir& dir, const std::string& container, unsigned cpus,
                                  const std::vector<std::string>& options) {
  std::vector<std::string> args = {"decrypt", "-o", "/dev/null"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(container);
  cpu_set_t allowed, pinned;
  EXPECT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  CPU_ZERO(&pinned);
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < static_cast<int>(cpus); ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &pinned), ++kept;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    sched_setaffinity(0, sizeof pinned, &pinned);
    setenv("QUARNEL_KEY", "correct horse", 1);
    if (chdir(dir.path().c_str()) == 0) exec_tool(args);
    _exit(127);
  }
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::size_t most = 0;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    // The calling thread and the workers, known by their name; a
    // sanitizer's own threads are not counted.
    std::size_t n = 1;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(tasks, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      std::ifstream comm(it->path() / "comm");
      std::string name;
      if (std::getline(comm, name) && name == "quarnel-worker") ++n;
    }
    most = std::max(most, n);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return most;
}

}  // namespace

TEST(Cli, RoundTripWithDefaultNames) {
  TempDir dir;
  const Bytes plain = pattern251(70'000);
  write_file(dir.path("report.txt"), plain);
  ToolRun r = run_tool(dir, {"encrypt", "report.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(std::filesystem::exists(dir.path("report.txt.qrn")));

  std::filesystem::remove(dir.path("report.txt"));
  r = run_tool(dir, {"decrypt", "report.txt.qrn"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.path("report.txt")), plain);
  EXPECT_EQ(r.err.find("correct horse"), std::string::npos);

  // Plain mode, another chunk size, an explicit output.
  r = run_tool(dir, {"encrypt", "--plain", "--buffer-size", "1024", "-o", "other.qrn", "report.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = run_tool(dir, {"info", "other.qrn"}, nullptr);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("name:        \"report.txt\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mode:        plain"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("plain size:  70000 bytes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("buffer size: 1024 bytes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("attributes:  0x00000080 (normal)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("container:   " + std::to_string(read_file(dir.path("other.qrn")).size()) + " bytes"),
            std::string::npos)
      << r.out;
  r = run_tool(dir, {"decrypt", "--output=again.txt", "other.qrn"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.path("again.txt")), plain);

  // A device is written to, not replaced: no --force needed.
  r = run_tool(dir, {"decrypt", "-o", "/dev/null", "other.qrn"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Cli, FailuresExitWithTheirCodeAndOneLine) {
  TempDir dir;
  write_file(dir.path("notes.txt"), text_bytes("some notes"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "notes.txt"}).status, 0);
  Bytes damaged = read_file(dir.path("notes.txt.qrn"));
  damaged.back() ^= 1;
  write_file(dir.path("damaged.qrn"), damaged);
  // Sparse where the file system allows: one byte more than a container holds.
  write_file(dir.path("huge"), {});
  std::filesystem::resize_file(dir.path("huge"), 2147483648ULL);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* key;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"wrong key",
       {"decrypt", "-o", "out.txt", "notes.txt.qrn"},
       "wrong horse",
       5,
       "\"notes.txt.qrn\": wrong key"},
      {"no container", {"decrypt", "-o", "out.txt", "notes.txt"}, "k", 3, "\"notes.txt\": not a container"},
      {"info of no container", {"info", "notes.txt"}, nullptr, 3, "not a container"},
      {"missing input",
       {"encrypt", "-o", "x.qrn", "absent"},
       "k",
       1,
       "\"absent\": cannot open or read the input: No such file or directory"},
      {"full device",
       {"encrypt", "-o", "/dev/full", "notes.txt"},
       "k",
       2,
       "\"/dev/full\": cannot create or write the output: No space left on device"},
      {"output exists",
       {"encrypt", "notes.txt"},
       "k",
       73,
       "\"notes.txt.qrn\" exists; use --force to replace it"},
      {"decrypt output exists", {"decrypt", "notes.txt.qrn"}, "k", 73, "\"notes.txt\" exists; use --force"},
      {"damaged",
       {"decrypt", "-o", "out.txt", "damaged.qrn"},
       "correct horse",
       7,
       "\"damaged.qrn\": checksum mismatch: the file is damaged or cut short; damaged output left in "
       "\"out.txt\""},
      {"too large",
       {"encrypt", "-o", "x.qrn", "huge"},
       "k",
       8,
       "\"huge\": too large: the format cannot hold files of 2 GiB (2147483648 bytes) or more; cut it "
       "into parts (split -b 2000m) and encrypt the parts"},
      {"empty key", {"encrypt", "-o", "x.qrn", "notes.txt"}, "", 64, "empty key"},
      {"no key and no terminal", {"encrypt", "-o", "x.qrn", "notes.txt"}, nullptr, 64, "no key"},
      {"key as an argument",
       {"encrypt", "--key", "secret", "notes.txt"},
       "k",
       64,
       "never taken from the command line"},
      {"no command", {}, "k", 64, "no command given"},
      {"unknown command", {"scramble", "notes.txt"}, "k", 64, "unknown command"},
      {"unknown option", {"decrypt", "--plain", "notes.txt.qrn"}, "k", 64, "unknown option --plain"},
      {"-o with two files", {"encrypt", "-o", "x.qrn", "a", "b"}, "k", 64, "-o goes with one FILE"},
      {"-o with -O", {"encrypt", "-o", "x.qrn", "-O", ".", "notes.txt"}, "k", 64, "exclude each other"},
      {"-O not a folder", {"encrypt", "-O", "notes.txt", "notes.txt"}, "k", 64, "is not a folder"},
      {"standard input among files", {"encrypt", "-O", ".", "-", "notes.txt"}, "k", 64, "single FILE"},
      {"no jobs", {"encrypt", "-j", "0", "notes.txt"}, "k", 64, "from 1 to 64"},
      {"no file", {"info"}, nullptr, 64, "needs a FILE"},
      {"bad buffer size", {"encrypt", "--buffer-size", "1000", "notes.txt"}, "k", 64, "multiple of 512"},
      {"missing value", {"encrypt", "notes.txt", "-o"}, "k", 64, "needs a value"},
      {"no threads", {"decrypt", "--threads", "0", "notes.txt.qrn"}, "k", 64, "from 1 to 64"},
      {"too many threads", {"encrypt", "--threads=65", "notes.txt"}, "k", 64, "from 1 to 64"},
      {"threads not a number", {"encrypt", "--threads", "3x", "notes.txt"}, "k", 64, "from 1 to 64"},
      {"threads for info",
       {"info", "--threads", "2", "notes.txt.qrn"},
       nullptr,
       64,
       "unknown option --threads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.path("out.txt"));
    const ToolRun r = run_tool(dir, c.args, c.key);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind("quarnel: error: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(slurp(dir.path("notes.txt")), "some notes") << "no failure touched the input";
  EXPECT_FALSE(std::filesystem::exists(dir.path("x.qrn")));
}

// Many files in one command: each its own output and line, one key for all,
// and the status of the first file that failed.
TEST(Cli, SeveralFilesInOneCommand) {
  TempDir dir;
  const std::vector<std::string> names = {"one.txt", "two.txt", "three.txt"};
  for (std::size_t i = 0; i < names.size(); ++i) write_file(dir.path(names[i]), pattern251(50'000 + 777 * i));
  ToolRun r = run_tool(dir, {"encrypt", "-j", "2", "one.txt", "two.txt", "three.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  for (const char* c : {"one", "two", "three"})
    EXPECT_NE(r.err.find("encrypted \"" + std::string(c) + ".txt\" into \"" + c + ".txt.qrn\""),
              std::string::npos)
        << r.err;
  std::filesystem::create_directory(dir.path("back"));
  r = run_tool(dir, {"decrypt", "-O", "back", "one.txt.qrn", "two.txt.qrn", "three.txt.qrn"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  for (const std::string& n : names) EXPECT_EQ(read_file(dir.path("back/" + n)), read_file(dir.path(n))) << n;

  // Failures in the middle: the others run, and the first in the order given decides.
  write_file(dir.path("other.txt"), text_bytes("other"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "other.txt"}, "another key").status, 0);
  std::filesystem::create_directory(dir.path("again"));
  write_file(dir.path("again/three.txt"), text_bytes("keep me"));
  r = run_tool(dir, {"decrypt", "-O", "again", "one.txt.qrn", "absent.qrn", "other.txt.qrn", "three.txt.qrn",
                     "two.txt.qrn"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 5) << r.err;
  EXPECT_NE(r.err.find("\"absent.qrn\": cannot open or read the input: No such file or directory"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\"other.txt.qrn\": wrong key"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"again/three.txt\" exists"), std::string::npos) << r.err;
  EXPECT_EQ(TempDir::listing_of(dir.path("again")),
            (std::vector<std::string>{"one.txt", "three.txt", "two.txt"}));
  EXPECT_EQ(slurp(dir.path("again/three.txt")), "keep me");
  EXPECT_EQ(read_file(dir.path("again/two.txt")), read_file(dir.path("two.txt")));
  r = run_tool(dir, {"decrypt", "-O", "again", "other.txt.qrn", "absent.qrn"});
  EXPECT_EQ(r.status, 5) << r.err;
  r = run_tool(dir, {"decrypt", "-O", "again", "three.txt.qrn"});
  EXPECT_EQ(r.status, 73) << r.err;

  // Two files that would write one output: the first is done, the later
  // one refused with a line naming the first, the rest runs.
  std::filesystem::create_directory(dir.path("d"));
  write_file(dir.path("d/one.txt"), text_bytes("a document"));
  std::filesystem::remove(dir.path("two.txt.qrn"));
  r = run_tool(dir, {"encrypt", "--force", "-O", ".", "one.txt", "d/one.txt", "two.txt"});
  EXPECT_EQ(r.status, 73);
  EXPECT_NE(r.err.find("\"d/one.txt\": not done: its output \"./one.txt.qrn\" is also that of \"one.txt\", "
                       "which comes first"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path("two.txt.qrn")));
  EXPECT_EQ(read_file(dir.path("one.txt.qrn")).size(), read_file(dir.path("back/../one.txt.qrn")).size());
  ASSERT_EQ(run_tool(dir, {"decrypt", "-o", "check.txt", "one.txt.qrn"}).status, 0);
  EXPECT_EQ(read_file(dir.path("check.txt")), read_file(dir.path("one.txt")))
      << "one.txt.qrn holds the first file";
}

TEST(Cli, ForceReplacesButDamagedDataGoesBeside) {
  TempDir dir;
  write_file(dir.path("notes.txt"), text_bytes("version one"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "notes.txt"}).status, 0);
  write_file(dir.path("notes.txt"), text_bytes("version two"));
  EXPECT_EQ(run_tool(dir, {"encrypt", "--force", "notes.txt"}).status, 0);
  Bytes c = read_file(dir.path("notes.txt.qrn"));
  c[c.size() - 8] ^= 1;
  write_file(dir.path("notes.txt.qrn"), c);
  const ToolRun r = run_tool(dir, {"decrypt", "-f", "notes.txt.qrn"});
  EXPECT_EQ(r.status, 6);
  EXPECT_NE(r.err.find("damaged output left in \"notes.txt.damaged\""), std::string::npos) << r.err;
  EXPECT_EQ(slurp(dir.path("notes.txt")), "version two");
  EXPECT_EQ(slurp(dir.path("notes.txt.damaged")), "version two") << "only the checksum was damaged";
}

TEST(Cli, KeyFileAndNames) {
  TempDir dir;
  write_file(dir.path("key"), text_bytes("from a file\r\nsecond line\n"));
  write_file(dir.path("archive.tar.gz"), text_bytes("tarball"));
  write_file(dir.path(".profile"), text_bytes("dotfile"));
  EXPECT_EQ(run_tool(dir, {"encrypt", "--key-file", "key", "archive.tar.gz"}, nullptr).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path("archive.tar.gz.qrn")));
  EXPECT_EQ(run_tool(dir, {"encrypt", "--key-file=key", ".profile"}, nullptr).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path(".profile.qrn")));
  // The key file's first line, without its line ending, is the key.
  EXPECT_EQ(run_tool(dir, {"decrypt", "-o", "x", "archive.tar.gz.qrn"}, "from a file").status, 0);
  // QUARNEL_KEY="$(cat crlf-file)" keeps the CR: one line ending goes as from a key file.
  EXPECT_EQ(run_tool(dir, {"decrypt", "-o", "y", "archive.tar.gz.qrn"}, "from a file\r").status, 0);
  EXPECT_EQ(run_tool(dir, {"decrypt", "-o", "y2", "archive.tar.gz.qrn"}, "from a file\r\r").status, 5)
      << "only one";
  const ToolRun r =
      run_tool(dir, {"decrypt", "--key-file", "absent", "-o", "z", "archive.tar.gz.qrn"}, nullptr);
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("cannot read key file \"absent\""), std::string::npos);
  // A stored name is shown with its control characters escaped.
  Bytes c = with_stored_name(read_file(dir.path("archive.tar.gz.qrn")), "evil\x1b[2Jname");
  write_file(dir.path("evil.qrn"), c);
  const ToolRun info = run_tool(dir, {"info", "evil.qrn"}, nullptr);
  EXPECT_NE(info.out.find("\"evil\\x1b[2Jname\""), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find('\x1b'), std::string::npos);
}

// A key typed with letters beyond ASCII: the tool opens what it made
// before (UTF-8 bytes) and what the window and Windows programs made
// (Windows-1252 bytes), and makes what both open.
TEST(Cli, ATypedKeyOpensTheContainersOfEitherForm) {
  TempDir dir;
  const Bytes plain = text_bytes("both forms");
  const char* typed = "Schl\xC3\xBCssel";
  struct Made {
    const char* key_bytes;
    std::string form;  // under --json
  };
  // A container that opened only with the UTF-8 form says so once, on
  // standard error (not under -q), in every command that decrypts.
  const std::string note = "\"c.qrn\": the key matched its UTF-8 form";
  for (const Made& made : {Made{"Schl\xC3\xBCssel", "utf-8"}, Made{"Schl\xFCssel", "key"}}) {
    SCOPED_TRACE(made.form);
    TQuarnel q;
    q.Key(made.key_bytes);
    Bytes container;
    ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), container, "p", 0, kDate), 0);
    write_file(dir.path("c.qrn"), container);
    const bool noted = made.form == "utf-8";
    const ToolRun r = run_tool(dir, {"decrypt", "-f", "-o", "back", "c.qrn"}, typed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.path("back")), plain);
    const auto count = [](const std::string& in, const std::string& what) {
      std::size_t n = 0;
      for (auto at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count(r.err, note), noted ? 1u : 0u) << r.err;
    const ToolRun streamed = run_tool(dir, {"decrypt", "-o", "-", "c.qrn"}, typed);
    EXPECT_EQ(streamed.out, "both forms");
    EXPECT_EQ(streamed.err.find(note) != std::string::npos, noted) << streamed.err;
    const ToolRun verified = run_tool(dir, {"verify", "--json", "c.qrn"}, typed);
    EXPECT_NE(verified.out.find("\"key_form\": \"" + made.form + "\""), std::string::npos) << verified.out;
    EXPECT_EQ(verified.err.find(note) != std::string::npos, noted) << verified.err;
    EXPECT_EQ(run_tool(dir, {"verify", "-q", "c.qrn"}, typed).err, "");
    write_file(dir.path("new key"), text_bytes("another"));
    const ToolRun rekeyed = run_tool(dir, {"rekey", "--new-key-file", "new key", "c.qrn"}, typed);
    EXPECT_EQ(rekeyed.status, 0) << rekeyed.err;
    EXPECT_EQ(rekeyed.err.find(note) != std::string::npos, noted) << rekeyed.err;
  }
  const ToolRun wrong = run_tool(dir, {"decrypt", "--json", "-f", "-o", "back", "c.qrn"}, typed);
  EXPECT_NE(wrong.out.find("\"outcome\": \"wrong_key\""), std::string::npos) << wrong.out;
  EXPECT_NE(wrong.out.find("\"key_form\": null"), std::string::npos) << wrong.out;
  write_file(dir.path("p"), plain);
  ASSERT_EQ(run_tool(dir, {"encrypt", "-o", "new.qrn", "p"}, "Schl\xC3\xBCssel").status, 0);
  TQuarnel windows;
  windows.Key("Schl\xFCssel");
  EXPECT_EQ(windows.DecryptFile(dir.path("new.qrn"), dir.path("from-window")), 0);
  EXPECT_EQ(run_tool(dir, {"decrypt", "-o", "no", "new.qrn"}, "Schlussel").status, 5);
}

// A container records the file's last component only, or --name; its own
// name is the whole file name with ".qrn" after it, so that files that
// differ only in their extension never share a container.
TEST(Cli, RecordedAndDerivedNames) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("home/me/private"));
  write_file(dir.path("home/me/private/plan.txt"), text_bytes("the plan"));
  ToolRun r = run_tool(dir, {"encrypt", dir.path("home/me/private/plan.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  TQuarnel q;
  EXPECT_EQ(q.OriginalFileName(dir.path("home/me/private/plan.txt.qrn")), "plan.txt");
  r = run_tool(dir, {"encrypt", "--name", "other.txt", "-o", "named.qrn", "home/me/private/plan.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(q.OriginalFileName(dir.path("named.qrn")), "other.txt");
  r = run_tool(dir, {"encrypt", "--name", "x", "-O", ".", "home/me/private/plan.txt", "named.qrn"});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("--name goes with one FILE"), std::string::npos) << r.err;
  // A name decrypt could not restore under is refused before anything is made.
  for (const char* refused : {"", ".", "..", "a/"}) {
    r = run_tool(dir, {"encrypt", "--name", refused, "-o", "refused.qrn", "home/me/private/plan.txt"});
    EXPECT_EQ(r.status, 64) << refused;
    EXPECT_NE(r.err.find("has no last component to restore under"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("refused.qrn"))) << refused;
  }
  r = run_tool(dir, {"encrypt", "--name", "dir/kept.txt", "-o", "kept.qrn", "home/me/private/plan.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::filesystem::remove(dir.path("kept.qrn"));

  // The loop that used to lose report.pdf.
  write_file(dir.path("report.txt"), text_bytes("text"));
  write_file(dir.path("report.pdf"), text_bytes("pdf"));
  ASSERT_EQ(run_shell(dir, "for f in report.*; do \"$Q\" encrypt -f \"$f\" && rm \"$f\"; done"), 0);
  EXPECT_EQ(dir.listing(),
            (std::vector<std::string>{".stderr", "home", "named.qrn", "report.pdf.qrn", "report.txt.qrn"}));
  for (const char* c : {"report.txt.qrn", "report.pdf.qrn"})
    ASSERT_EQ(run_tool(dir, {"decrypt", c}, "pipe key").status, 0);
  EXPECT_EQ(slurp(dir.path("report.txt")), "text");
  EXPECT_EQ(slurp(dir.path("report.pdf")), "pdf");
}

// --key-file - takes the key's line from standard input, which then cannot
// also be the data.
TEST(Cli, KeyFromStandardInput) {
  TempDir dir;
  write_file(dir.path("plain"), text_bytes("secret"));
  EXPECT_EQ(run_shell(dir, "printf 'piped key\\nrest' | \"$Q\" encrypt --key-file - -o c.qrn plain"), 0)
      << slurp(dir.path(".stderr"));
  EXPECT_EQ(run_tool(dir, {"decrypt", "-o", "back", "c.qrn"}, "piped key").status, 0);
  EXPECT_EQ(slurp(dir.path("back")), "secret");
  EXPECT_EQ(run_shell(dir, "printf 'piped key' | \"$Q\" decrypt --key-file - -o - c.qrn >again"), 0);
  EXPECT_EQ(slurp(dir.path("again")), "secret");
  EXPECT_EQ(run_shell(dir, "printf 'k\\n' | \"$Q\" encrypt --key-file - -o - - >x.qrn"), 64);
  EXPECT_NE(slurp(dir.path(".stderr")).find("already the data input"), std::string::npos);
}

TEST(Cli, HelpAndVersion) {
  TempDir dir;
  for (const char* cmd : {"encrypt", "decrypt", "verify", "info", "guess", "rekey"}) {
    const ToolRun r = run_tool(dir, {cmd, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("usage: quarnel ") + cmd, 0), 0u) << r.out;
  }
  EXPECT_EQ(run_tool(dir, {"--help"}).out.rfind("usage: quarnel COMMAND", 0), 0u);
  const ToolRun v = run_tool(dir, {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("quarnel ", 0), 0u);
}

struct TerminalRun {
  int status;  // -1 when a signal ended the tool
  std::string seen;
};

// Runs the tool on a terminal in `dir` without QUARNEL_KEY, answering each
// prompt with the next of `lines`. `ignored` signals are ignored in the
// tool as a shell's trap '' or nohup leaves them; `answered` runs with the
// tool's pid once the last line is given.
TerminalRun run_on_terminal(const TempDir& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& lines, const std::vector<int>& ignored = {},
                            const std::function<void(pid_t)>& answered = {}) {
  int master;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::unsetenv("QUARNEL_KEY");
    for (const int sig : ignored) ::signal(sig, SIG_IGN);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    exec_tool(args);
    ::_exit(121);
  }
  std::string seen;
  std::size_t next = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char buf[256];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    // Answer each prompt once it is shown.
    if (next < lines.size() && seen.size() >= 2 && seen.compare(seen.size() - 2, 2, ": ") == 0) {
      const std::string line = lines[next++] + "\n";
      if (::write(master, line.data(), line.size()) < 0) break;
      if (next == lines.size() && answered) answered(pid);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, seen};
}

// The key typed at a terminal: asked twice when encrypting, never echoed.
TEST(Cli, KeyFromTheTerminalIsNotEchoed) {
  TempDir dir;
  write_file(dir.path("plain"), text_bytes("typed"));
  TerminalRun run =
      run_on_terminal(dir, {"encrypt", "-o", "t.qrn", "plain"}, {"typed secret", "typed secret"});
  EXPECT_EQ(run.status, 0) << run.seen;
  EXPECT_NE(run.seen.find("Key: "), std::string::npos) << run.seen;
  EXPECT_NE(run.seen.find("Repeat key: "), std::string::npos) << run.seen;
  EXPECT_EQ(run.seen.find("typed secret"), std::string::npos) << "the key was echoed: " << run.seen;

  run = run_on_terminal(dir, {"encrypt", "-o", "u.qrn", "plain"}, {"one", "two"});
  EXPECT_EQ(run.status, 64);
  EXPECT_NE(run.seen.find("the two keys differ"), std::string::npos) << run.seen;
  EXPECT_FALSE(std::filesystem::exists(dir.path("u.qrn")));

  run = run_on_terminal(dir, {"decrypt", "-o", "back", "t.qrn"}, {"typed secret"});
  EXPECT_EQ(run.status, 0) << run.seen;
  EXPECT_EQ(slurp(dir.path("back")), "typed");
}

// Signals the caller ignored stay ignored after the key prompt: once the
// key is typed the tool waits in the open of a FIFO, meets SIGHUP and
// SIGINT there, and still decrypts what then comes through the FIFO.
TEST(Cli, KeyPromptLeavesIgnoredSignalsIgnored) {
  TempDir dir;
  write_file(dir.path("plain"), text_bytes("typed"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-o", "c.qrn", "plain"}, "typed secret").status, 0);
  ASSERT_EQ(::mkfifo(dir.path("f").c_str(), 0600), 0);
  const Bytes container = read_file(dir.path("c.qrn"));
  bool sent = false;
  const TerminalRun run = run_on_terminal(
      dir, {"decrypt", "-o", "back", "f"}, {"typed secret"}, {SIGHUP, SIGINT}, [&](pid_t tool) {
        ::usleep(300'000);  // past the prompt, into the FIFO's open
        ::kill(tool, SIGHUP);
        ::kill(tool, SIGINT);
        // The FIFO is opened once the tool reads it, and only while it lives.
        for (int tries = 0; tries < 100; ++tries) {
          const int fd = ::open(dir.path("f").c_str(), O_WRONLY | O_NONBLOCK);
          if (fd < 0) {
            ::usleep(50'000);
            continue;
          }
          ::fcntl(fd, F_SETFL, 0);
          sent = ::write(fd, container.data(), container.size()) == static_cast<ssize_t>(container.size());
          ::close(fd);
          break;
        }
      });
  EXPECT_EQ(run.status, 0) << run.seen;
  EXPECT_TRUE(sent);
  EXPECT_EQ(slurp(dir.path("back")), "typed");
}

// The tool keeps itself out of core dumps, which hides its open files from
// every other process of its user: only the superuser can watch them.
bool can_watch_the_tools_files() {
  return ::geteuid() == 0;
}
constexpr const char* kWatchNeedsRoot =
    "needs the superuser: the tool keeps itself out of core dumps, which hides its open files";

// Whether the process `pid` has a file open in `dir` other than `input`:
// its output, named or not.
bool writes_into(pid_t pid, const TempDir& dir, const std::string& input) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const auto to = std::filesystem::read_symlink(e.path(), ec).string();
    if (!ec && to.rfind(dir.path(), 0) == 0 && to != dir.path(input)) return true;
  }
  return false;
}

// Starts the tool in `dir` with `args` and the key in the environment; the
// input is the FIFO "pipe", opened for writing once the tool reads it.
struct RunOnFifo {
  pid_t pid;
  int writer;
};
RunOnFifo start_on_fifo(const TempDir& dir, const std::vector<std::string>& args) {
  const std::string fifo = dir.path("pipe");
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("QUARNEL_KEY", "interrupted", 1);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    exec_tool(args);
    ::_exit(121);
  }
  return {pid, ::open(fifo.c_str(), O_WRONLY)};  // waits for the tool to open its input
}

// Ends a run of start_on_fifo with `sig` once the tool writes its output,
// and checks that the signal ended it and left nothing beside the FIFO.
void end_mid_run(const TempDir& dir, const RunOnFifo& run, int sig) {
  for (int i = 0; i < 500 && !writes_into(run.pid, dir, "pipe"); ++i) ::usleep(10'000);
  EXPECT_TRUE(writes_into(run.pid, dir, "pipe")) << "the tool should be writing by now";
  ::kill(run.pid, sig);
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  ::close(run.writer);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"pipe"});
}

// An interrupted run leaves no partial output: the input is a FIFO that
// never sends its data, so the tool is caught mid-operation for certain.
TEST(Cli, InterruptedRunLeavesNoTemporaryFile) {
  if (!can_watch_the_tools_files()) GTEST_SKIP() << kWatchNeedsRoot;
  TempDir dir;
  const RunOnFifo run = start_on_fifo(dir, {"encrypt", "-o", "out.qrn", "pipe"});
  ASSERT_GE(run.writer, 0);
  end_mid_run(dir, run, SIGTERM);
}

// Ctrl-C typed at the terminal during a run of files stops the running
// file and starts no other: each file's line says how it ended, a summary
// counts the stopped ones, the tool ends by the signal, and what is left is
// the inputs and complete containers only. Ctrl-C is typed once the
// progress line shows, so the run is under way on any machine.
TEST(Cli, InterruptStopsARunOfFiles) {
  TempDir dir;
  const Bytes plain = pattern251(24 << 20);
  for (const char* name : {"a", "b", "c", "d"}) write_file(dir.path(name), plain);
  int master;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::setenv("QUARNEL_KEY", "interrupted", 1);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    exec_tool({"encrypt", "-j", "1", "--threads", "1", "a", "b", "c", "d"});
    ::_exit(121);
  }
  std::string seen;
  bool typed = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 10'000) <= 0) break;
    char buf[256];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
    if (!typed && seen.find('%') != std::string::npos) typed = ::write(master, "\x03", 1) == 1;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_TRUE(typed) << seen;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << seen;
  EXPECT_NE(seen.find("the operation was stopped"), std::string::npos) << seen;
  // The summary, which a command on named files gives only when stopped.
  EXPECT_NE(seen.find(" encrypted, 0 skipped, 0 failed, "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" stopped\r\n"), std::string::npos) << seen;
  for (const std::string& name : dir.listing()) {
    if (name.size() == 1) continue;
    TQuarnel q;
    q.KeyFromText("interrupted");
    EXPECT_EQ(q.DecryptFile(dir.path(name), dir.path("check")), 0) << name << " is no complete container";
  }
}

// A stream command interrupted mid-way stops its operation as a run of
// files does: its line says so, the tool ends by the signal, and neither
// the named output nor a temporary or spool file is left. Standard input
// is a pipe fed here: a quarter of the data goes through before the
// signal, the rest only as long as the tool still reads.
TEST(Cli, InterruptStopsAStreamMidWay) {
  const Bytes plain = pattern251(64 << 20);
  TempDir made;
  write_file(made.path("plain"), plain);
  ASSERT_EQ(run_tool(made, {"encrypt", "-o", "c.qrn", "plain"}, "interrupted").status, 0);
  const Bytes container = read_file(made.path("c.qrn"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const Bytes* input;
    int sig;
    const char* json;  // under --json: what the lines hold
  };
  const std::string size = std::to_string(plain.size());
  const Case cases[] = {
      {"encrypt of a given size", {"encrypt", "--size", size, "-o", "out.qrn", "-"}, &plain, SIGINT, nullptr},
      {"encrypt spooled", {"encrypt", "-o", "out.qrn", "-"}, &plain, SIGTERM, nullptr},
      {"decrypt", {"decrypt", "--json", "-o", "out", "-"}, &container, SIGINT, "\"outcome\": \"stopped\""},
  };
  const auto ignored_pipe = ::signal(SIGPIPE, SIG_IGN);  // the tool may end before its input does
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir.path("work"));
    std::filesystem::create_directory(dir.path("spool"));
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(feed[0], 0);
      ::close(feed[0]);
      ::close(feed[1]);
      ::dup2(::open(dir.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      ::dup2(::open(dir.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      ::setenv("QUARNEL_KEY", "interrupted", 1);
      ::setenv("TMPDIR", dir.path("spool").c_str(), 1);
      if (::chdir(dir.path("work").c_str()) != 0) ::_exit(120);
      exec_tool(c.args);
      ::_exit(121);
    }
    ::close(feed[0]);
    const Bytes& input = *c.input;
    // A blocking write returns once the tool has read all but a pipe's worth.
    std::size_t sent = 0;
    while (sent < input.size() / 4) {
      const ssize_t n = ::write(feed[1], input.data() + sent, input.size() / 4 - sent);
      ASSERT_GT(n, 0);
      sent += static_cast<std::size_t>(n);
    }
    ::kill(pid, c.sig);
    ::fcntl(feed[1], F_SETFL, O_NONBLOCK);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      const ssize_t n = sent < input.size() ? ::write(feed[1], input.data() + sent, input.size() - sent) : 0;
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n <= 0) ::usleep(1000);
    }
    ::close(feed[1]);
    const std::string err = slurp(dir.path("err"));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status << err;
    EXPECT_NE(err.find("the operation was stopped"), std::string::npos) << err;
    EXPECT_LT(sent, input.size()) << "the whole input went through";
    if (c.json) {
      const std::string out = slurp(dir.path("out"));
      EXPECT_NE(out.find(c.json), std::string::npos) << out;
      EXPECT_NE(out.find("\"failed\": 0, \"stopped\": 1, \"status\": 18"), std::string::npos) << out;
    }
    EXPECT_EQ(TempDir::listing_of(dir.path("work")), std::vector<std::string>{});
    EXPECT_EQ(TempDir::listing_of(dir.path("spool")), std::vector<std::string>{});
  }
  ::signal(SIGPIPE, ignored_pipe);
}

#ifdef __linux__
// A decryption killed outright runs no handler at all, yet leaves no file:
// the plain data goes into a file without a name until it is complete.
TEST(Cli, KilledDecryptionLeavesNoFile) {
  if (!can_watch_the_tools_files()) GTEST_SKIP() << kWatchNeedsRoot;
  TempDir dir;
  write_file(dir.path("plain"), pattern251(50'000));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-o", "c.qrn", "plain"}, "interrupted").status, 0);
  const Bytes c = read_file(dir.path("c.qrn"));
  std::filesystem::remove(dir.path("c.qrn"));
  std::filesystem::remove(dir.path("plain"));
  const RunOnFifo run = start_on_fifo(dir, {"decrypt", "-o", "out", "pipe"});
  ASSERT_GE(run.writer, 0);
  // The header and part of the data, then nothing: the tool waits mid-run.
  ASSERT_EQ(::write(run.writer, c.data(), 20'000), 20'000);
  end_mid_run(dir, run, SIGKILL);
}
#endif

// Every output form against every kind of thing at the output name, with
// and without --force: the exit status and what each file holds afterwards.
TEST(Cli, OutputFormsAgainstTargets) {
  enum Form { Derived, Named, Empty, EmptyEquals };
  enum Target { Absent, Existing, LinkToFile, LinkToFifo, Dangling };
  const std::string plain = "the plain text";
  for (Form form : {Derived, Named, Empty, EmptyEquals}) {
    for (Target target : {Absent, Existing, LinkToFile, LinkToFifo, Dangling}) {
      for (bool force : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << "form " << form << ", target " << target << (force ? ", --force" : ""));
        TempDir dir;
        write_file(dir.path("notes.txt"), text_bytes(plain));
        ASSERT_EQ(run_tool(dir, {"encrypt", "notes.txt"}).status, 0);
        std::filesystem::remove(dir.path("notes.txt"));
        // The output name: the stored one, or "out.txt" when named.
        const std::string name = form == Derived ? "notes.txt" : "out.txt";
        write_file(dir.path("other.txt"), text_bytes("other"));
        ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
        if (target == Existing) write_file(dir.path(name), text_bytes("existing"));
        if (target == LinkToFile) std::filesystem::create_symlink("other.txt", dir.path(name));
        if (target == LinkToFifo) std::filesystem::create_symlink("fifo", dir.path(name));
        if (target == Dangling) std::filesystem::create_symlink("gone.txt", dir.path(name));
        // A reader on the FIFO, so that a write into it never blocks.
        const int reader = ::open(dir.path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);

        std::vector<std::string> args{"decrypt"};
        if (form == Named) args.insert(args.end(), {"-o", "out.txt"});
        if (form == Empty) args.insert(args.end(), {"-o", ""});
        if (form == EmptyEquals) args.push_back("--output=");
        if (force) args.push_back("--force");
        args.push_back("notes.txt.qrn");
        const ToolRun r = run_tool(dir, args);
        char got[64];
        const ssize_t in_fifo = ::read(reader, got, sizeof got);
        ::close(reader);
        const std::string fifo_data = in_fifo > 0 ? std::string(got, static_cast<std::size_t>(in_fifo)) : "";

        const bool empty = form == Empty || form == EmptyEquals;
        const bool link = target == LinkToFile || target == LinkToFifo || target == Dangling;
        if (empty) {
          EXPECT_EQ(r.status, 64);
          EXPECT_NE(r.err.find("the output name is empty"), std::string::npos) << r.err;
        } else if (target == LinkToFifo && form == Named) {
          EXPECT_EQ(r.status, 0) << "an explicitly named FIFO is written as one: " << r.err;
          EXPECT_EQ(fifo_data, plain);
        } else if (target != Absent && !force) {
          EXPECT_EQ(r.status, 73) << r.err;
          EXPECT_NE(r.err.find("exists; use --force"), std::string::npos) << r.err;
        } else {
          EXPECT_EQ(r.status, 0) << r.err;
        }
        const bool written = !empty && r.status == 0 && !(target == LinkToFifo && form == Named);
        EXPECT_EQ(fifo_data, target == LinkToFifo && form == Named ? plain : "")
            << "no FIFO is written unasked";
        // What has the name now, and what the other files hold.
        const std::string at = dir.path(name);
        const bool still_link = std::filesystem::is_symlink(at);
        if (link && !written) {
          EXPECT_TRUE(still_link) << "an untouched link stays";
        }
        if (written && form == Derived) {
          EXPECT_FALSE(still_link) << "a derived name follows no link";
          EXPECT_EQ(slurp(at), plain);
        }
        if (written && form == Named) {
          EXPECT_EQ(still_link, link) << "a forced named link stays a link";
          EXPECT_EQ(slurp(at), plain);
        }
        if (target == Existing && !written) {
          EXPECT_EQ(slurp(at), "existing");
        }
        const bool other_replaced = written && form == Named && target == LinkToFile;
        EXPECT_EQ(slurp(dir.path("other.txt")), other_replaced ? plain : "other");
        EXPECT_EQ(std::filesystem::exists(dir.path("gone.txt")),
                  written && form == Named && target == Dangling);
        EXPECT_EQ(std::filesystem::is_fifo(dir.path("fifo")), true);
        for (const auto& n : dir.listing()) EXPECT_EQ(n.rfind(".quarnel-", 0), std::string::npos) << n;
      }
    }
  }
}

// Key files are read bounded, and keys that are the empty key in disguise
// are refused.
TEST(Cli, KeyFilesAreBoundedAndChecked) {
  TempDir dir;
  write_file(dir.path("plain"), text_bytes("secret"));
  write_file(dir.path("long-line"), Bytes(5000, 'k'));
  Bytes long_then_end(5000, 'k');
  long_then_end.push_back('\n');
  write_file(dir.path("long-then-end"), long_then_end);
  write_file(dir.path("nul-only"), Bytes(20, 0));
  write_file(dir.path("nul-line"), {0, 0, 0, '\n'});
  write_file(dir.path("crlf"), text_bytes("crlf key\r\n"));
  write_file(dir.path("no-end"), text_bytes("short key"));
  struct Case {
    const char* file;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"/dev/zero", 64, "no line end within its first 4096 bytes"},
      {"long-line", 64, "no line end within its first 4096 bytes"},
      {"long-then-end", 64, "no line end within its first 4096 bytes"},
      {"nul-only", 64, "only NUL bytes"},
      {"nul-line", 64, "only NUL bytes"},
      {"crlf", 0, ""},
      {"no-end", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove(dir.path("c.qrn"));
    const ToolRun r = run_tool(dir, {"encrypt", "--key-file", c.file, "-o", "c.qrn", "plain"}, nullptr);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::exists(dir.path("c.qrn")), c.status == 0);
  }
  // The CRLF file's key is the line without its ending, as QUARNEL_KEY with one.
  std::filesystem::remove(dir.path("c.qrn"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "--key-file", "crlf", "-o", "c.qrn", "plain"}, nullptr).status, 0);
  EXPECT_EQ(run_tool(dir, {"decrypt", "-o", "back", "c.qrn"}, "crlf key\n").status, 0);
  EXPECT_EQ(slurp(dir.path("back")), "secret");
  // A file cut inside its key check is no wrong key.
  Bytes c = read_file(dir.path("c.qrn"));
  c.resize(12);
  write_file(dir.path("cut.qrn"), c);
  ToolRun r = run_tool(dir, {"decrypt", "-o", "x", "cut.qrn"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("\"cut.qrn\": cut short inside its key check"), std::string::npos) << r.err;
  r = run_tool(dir, {"info", "cut.qrn"}, nullptr);
  EXPECT_NE(r.err.find("cut short inside its key check"), std::string::npos) << r.err;
}

// info of several containers at once: each stored name as a restore would
// write it on this system (Windows-1252 read as such, UTF-8 as it is), its
// control characters escaped, and the status of the first that failed.
TEST(Cli, InfoShowsEachNameInItsLocalForm) {
  TempDir dir;
  write_file(dir.path("p"), text_bytes("x"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-o", "c.qrn", "p"}).status, 0);
  const Bytes c = read_file(dir.path("c.qrn"));
  struct Case {
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"caf\xe9.txt", "name:        \"caf\xc3\xa9.txt\""},      // Windows-1252
      {"caf\xc3\xa9.txt", "name:        \"caf\xc3\xa9.txt\""},  // UTF-8
      {"a\xc2\x9b"
       "2J",
       "name:        \"a\\xc2\\x9b2J\""},           // a C1 control in UTF-8
      {"a\x81z", "name:        \"a\\xc2\\x81z\""},  // a byte Windows-1252 leaves to C1
      {"C:\\Users\\me\\plan.txt", "restores as: \"plan.txt\""},
  };
  std::vector<std::string> args{"info"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    args.push_back("n" + std::to_string(i) + ".qrn");
    write_file(dir.path(args.back()), with_stored_name(c, cases[i].stored));
  }
  args.insert(args.begin() + 2, "p");  // no container, second in line
  const ToolRun info = run_tool(dir, args, nullptr);
  EXPECT_EQ(info.status, 3);
  EXPECT_NE(info.err.find("\"p\": not a container"), std::string::npos) << info.err;
  for (const Case& k : cases)
    EXPECT_NE(info.out.find(k.shown), std::string::npos) << k.stored << "\n" << info.out;
  EXPECT_EQ(info.out.find('\x81'), std::string::npos);
  EXPECT_EQ(std::count(info.out.begin(), info.out.end(), '\n'),
            static_cast<std::ptrdiff_t>(std::size(cases) * 8 + 1 + (std::size(cases) - 1)))
      << "one block of lines each, a blank line between: " << info.out;
}

// `info` names each attribute bit it knows, as Windows sets them, after
// the stored value; bits it does not know show in the value alone.
TEST(Cli, InfoNamesTheAttributeBits) {
  TempDir dir;
  write_file(dir.path("p"), text_bytes("x"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-o", "c.qrn", "p"}).status, 0);
  const Bytes c = read_file(dir.path("c.qrn"));
  const struct {
    std::int32_t attrs;
    const char* line;
  } cases[] = {
      {0x00, "attributes:  0x00000000\n"},
      {0x01, "attributes:  0x00000001 (read-only)\n"},
      {0x02, "attributes:  0x00000002 (hidden)\n"},
      {0x04, "attributes:  0x00000004 (system)\n"},
      {0x10, "attributes:  0x00000010 (directory)\n"},
      {0x20, "attributes:  0x00000020 (archive)\n"},
      {0x80, "attributes:  0x00000080 (normal)\n"},
      {0x27, "attributes:  0x00000027 (read-only, hidden, system, archive)\n"},
      {0x2008, "attributes:  0x00002008\n"},
      {-1, "attributes:  0xffffffff (read-only, hidden, system, directory, archive, normal)\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.attrs);
    Bytes changed = c;
    set_field32(changed, after_name(changed) + 4, k.attrs);
    write_file(dir.path("a.qrn"), changed);
    const ToolRun r = run_tool(dir, {"info", "a.qrn"}, nullptr);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(k.line), std::string::npos) << r.out;
  }
}

// Standard input and output, both modes: empty, one byte, several chunks.
TEST(Cli, PipeRoundTrips) {
  TempDir dir;
  for (const char* mode : {"", "--plain"}) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3 * 8192 + 5}}) {
      SCOPED_TRACE(std::to_string(n) + " " + mode);
      write_file(dir.path("plain"), pattern251(n));
      EXPECT_EQ(run_shell(dir, std::string("cat plain | \"$Q\" encrypt ") + mode +
                                   " --name p.txt -o - - | \"$Q\" decrypt -o - - >back"),
                0)
          << slurp(dir.path(".stderr"));
      EXPECT_EQ(read_file(dir.path("back")), pattern251(n));
      // The container's own size and recorded name, from a pipe.
      EXPECT_EQ(
          run_shell(dir, std::string("cat plain | \"$Q\" encrypt ") + mode + " --name p.txt -o - - >c.qrn"),
          0);
      EXPECT_EQ(read_file(dir.path("c.qrn")).size(), 51 + 5 + (n == 0 ? 0 : n == 1 ? 12 : 3 * 8196 + 12));
      TQuarnel q;
      EXPECT_EQ(q.OriginalFileName(dir.path("c.qrn")), "p.txt");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path("-")));
  EXPECT_EQ(run_shell(dir, "printf data | \"$Q\" decrypt -"), 64);  // decrypting stdin needs -o
}

// --size: standard input written as it comes, with no temporary file (the
// temporary folder is missing here), from reads that come in pieces; a
// stream that ends early or holds more fails with 1 and leaves no named
// output, and a size the format cannot record gives 8 before the key.
TEST(Cli, SizedStandardInputNeedsNoSpool) {
  TempDir dir;
  const Bytes plain = pattern251(20'000);
  write_file(dir.path("plain"), plain);
  const std::string no_spool = "TMPDIR=./absent \"$Q\" encrypt --buffer-size 4096 ";
  ASSERT_EQ(run_shell(dir, "{ head -c 7001 plain; sleep 0.2; tail -c +7002 plain; } | " + no_spool +
                               "--size 20000 -o s.qrn -"),
            0)
      << slurp(dir.path(".stderr"));
  // Four whole chunks of 4096 and one of 3616: the records of a file.
  EXPECT_EQ(read_file(dir.path("s.qrn")).size(), 51u + 4 * (4 + 4096) + 4 + 3616);
  ASSERT_EQ(run_shell(dir, "\"$Q\" decrypt -o back s.qrn"), 0) << slurp(dir.path(".stderr"));
  EXPECT_EQ(read_file(dir.path("back")), plain);
  EXPECT_EQ(run_shell(dir, "cat plain | " + no_spool + "--size 20000 -o - - | \"$Q\" decrypt -o - - >piped"),
            0);
  EXPECT_EQ(read_file(dir.path("piped")), plain);

  struct Case {
    const char* name;
    std::string line;
    int status;
    const char* says;
  };
  const Case failures[] = {
      {"ends early", "head -c 100 plain | " + no_spool + "--size 200 -o e.qrn -", 1,
       "\"standard input\": ended after 100 of the 200 bytes --size gave; nothing was kept"},
      {"holds more", "cat plain | " + no_spool + "--size 19999 -o e.qrn -", 1,
       "\"standard input\": holds more than the 19999 bytes --size gave; nothing was kept"},
      {"early to a stream", "head -c 100 plain | " + no_spool + "--size 200 -o - - >partial", 1,
       "what was written to standard output is unusable"},
      {"too large", "env -u QUARNEL_KEY \"$Q\" encrypt --size 2147483648 -o e.qrn - <plain", 8,
       "cannot hold files of 2 GiB (2147483648 bytes) or more"},
      {"far too large", "\"$Q\" encrypt --size 99999999999999999999999 -o e.qrn - <plain", 8,
       "split -b 2000m"},
      {"not a number", "\"$Q\" encrypt --size 12k -o e.qrn - <plain", 64, "size must be a whole number"},
      {"negative", "\"$Q\" encrypt --size -1 -o e.qrn - <plain", 64, "size must be a whole number"},
      {"with a file", "\"$Q\" encrypt --size 20000 -o e.qrn plain", 64, "goes with FILE \"-\""},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_shell(dir, c.line), c.status);
    const std::string err = slurp(dir.path(".stderr"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("e.qrn")));
  }
  // What went to the stream stays: the header at least.
  EXPECT_GE(read_file(dir.path("partial")).size(), 51u);
  EXPECT_FALSE(std::filesystem::exists(dir.path("absent")));
}

// A damaged container decrypted to standard output: the data is written as
// it comes, then exit 7 and one line saying the output is damaged.
TEST(Cli, DamagedContainerToStandardOutput) {
  TempDir dir;
  write_file(dir.path("plain"), pattern251(20'000));
  ASSERT_EQ(run_shell(dir, "\"$Q\" encrypt -o c.qrn plain"), 0);
  Bytes c = read_file(dir.path("c.qrn"));
  c[c.size() - 1] ^= 0x10;  // the cipher checksum
  write_file(dir.path("c.qrn"), c);
  EXPECT_EQ(run_shell(dir, "\"$Q\" decrypt -o - c.qrn >back"), 7);
  const std::string err = slurp(dir.path(".stderr"));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("the output written to standard output is damaged"), std::string::npos) << err;
  EXPECT_EQ(read_file(dir.path("back")), pattern251(20'000));
}

// /dev/stdout redirected to a file is written through the descriptor: the
// file stays the same file (no replacement, no --force needed).
TEST(Cli, DevStdoutIsWrittenAsTheDescriptor) {
  TempDir dir;
  write_file(dir.path("plain"), pattern251(1000));
  write_file(dir.path("target"), text_bytes("old"));
  struct stat before {};
  ASSERT_EQ(::stat(dir.path("target").c_str(), &before), 0);
  EXPECT_EQ(run_shell(dir, "\"$Q\" encrypt -o /dev/stdout plain >>target"), 0) << slurp(dir.path(".stderr"));
  struct stat after {};
  ASSERT_EQ(::stat(dir.path("target").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  const Bytes t = read_file(dir.path("target"));
  ASSERT_GT(t.size(), 3u);
  write_file(dir.path("c.qrn"), Bytes(t.begin() + 3, t.end()));  // after "old"
  EXPECT_EQ(run_shell(dir, "\"$Q\" decrypt -o /dev/fd/1 c.qrn >back"), 0);
  EXPECT_EQ(read_file(dir.path("back")), pattern251(1000));
  // The input itself as the descriptor's file is refused.
  EXPECT_EQ(run_shell(dir, "\"$Q\" encrypt -o - plain >>plain"), 2);
  EXPECT_EQ(read_file(dir.path("plain")), pattern251(1000));
}
// Pinned to 3 CPUs the tool runs at most 3 threads while it decrypts, and
// --threads lowers that further.
TEST(Cli, ThreadsFollowTheAllowedCpus) {
  TempDir dir;
  write_file(dir.path("big.bin"), pattern251(24u << 20));
  ASSERT_EQ(run_tool(dir, {"encrypt", "--plain", "big.bin"}).status, 0);
  EXPECT_LE(most_threads_of_a_run(dir, "big.bin.qrn", 3, {}), 3u);
  EXPECT_LE(most_threads_of_a_run(dir, "big.bin.qrn", 3, {"--threads", "2"}), 2u);
  EXPECT_LE(most_threads_of_a_run(dir, "big.bin.qrn", 3, {"--threads=1"}), 1u);
}

// The shell completions offer exactly the options each command's help
// lists, so that a new option cannot be forgotten there.
TEST(Cli, CompletionsOfferEveryOption) {
  TempDir dir;
  const std::string bash = slurp(std::string(QUARNEL_COMPLETIONS_DIR) + "/quarnel.bash");
  const std::string zsh = slurp(std::string(QUARNEL_COMPLETIONS_DIR) + "/_quarnel");
  const std::string fish = slurp(std::string(QUARNEL_COMPLETIONS_DIR) + "/quarnel.fish");
  // fish's named conditions: `set -l NAME "CONDITION"`.
  std::map<std::string, std::string> fish_sets;
  std::string line;
  for (std::istringstream lines(fish); std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"re(^set -l (\w+) ("[^"]*")$)re"))) fish_sets[m[1]] = m[2];
  }
  const std::regex option_line(R"(^  (-[a-zA-Z], )?(--[a-z-]+)|^      (--[a-z-]+))");
  const std::regex word(R"(-{1,2}[a-zA-Z][a-z-]*)");
  for (const char* cmd : {"encrypt", "decrypt", "verify", "info", "guess", "rekey"}) {
    SCOPED_TRACE(cmd);
    std::set<std::string> listed{"--help"};
    std::istringstream help(run_tool(dir, {cmd, "--help"}).out);
    for (std::string line; std::getline(help, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, option_line)) continue;
      const std::string head = line.substr(0, static_cast<std::size_t>(m.length(0)));
      for (auto it = std::sregex_iterator(head.begin(), head.end(), word); it != std::sregex_iterator(); ++it)
        listed.insert(it->str());
    }
    ASSERT_GT(listed.size(), cmd == std::string("info") ? 0u : 4u);
    // bash: the word list of the command's case branch.
    const std::smatch branch = [&] {
      std::smatch m;
      std::regex_search(bash, m, std::regex(std::string(cmd) + R"(\) opts='([^']*)')"));
      return m;
    }();
    ASSERT_FALSE(branch.empty());
    std::set<std::string> offered;
    std::istringstream words(branch[1].str());
    for (std::string w; words >> w;) offered.insert(w);
    EXPECT_EQ(offered, listed);
    for (const std::string& o : listed) EXPECT_NE(zsh.find(o), std::string::npos) << o;
    // fish: a line for each option of the command, long and short.
    std::set<std::string> in_fish{"--help", "-h"};
    const std::regex fish_option(R"(^complete -c quarnel -n ("[^"]*"|\$\w+) (.*)$)");
    for (std::istringstream lines(fish); std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_match(line, m, fish_option)) continue;
      const std::string cond = m[1].str()[0] == '$' ? fish_sets.at(m[1].str().substr(1)) : m[1].str();
      if (cond.find("__fish_seen_subcommand_from") == std::string::npos) continue;
      std::istringstream in(cond.substr(cond.find("__fish_seen_subcommand_from") + 27));
      bool here = false;
      for (std::string w; in >> w;) here = here || w == cmd || w == std::string(cmd) + "\"";
      if (!here) continue;
      std::smatch o;
      const std::string rest = m[2].str();
      if (std::regex_search(rest, o, std::regex(R"(-s (\w))"))) in_fish.insert("-" + o[1].str());
      if (std::regex_search(rest, o, std::regex(R"(-l ([\w-]+))"))) in_fish.insert("--" + o[1].str());
    }
    std::set<std::string> listed_short_and_long = listed;
    listed_short_and_long.insert("-h");
    EXPECT_EQ(in_fish, listed_short_and_long);
  }
}

// Each completion loads in its shell and offers what it should where a
// user presses Tab: after a partial option, and after --progress=.
TEST(Cli, CompletionsLoadInTheirShells) {
  TempDir dir;
  const std::string completions = QUARNEL_COMPLETIONS_DIR;
  const auto output_of = [&](const std::string& line) {
    const int raw = std::system(("cd " + shell_quoted(dir.path()) + " && " + line + " >out 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << line << "\n" << slurp(dir.path("out"));
    return slurp(dir.path("out"));
  };
  const std::string bash =
      "bash --norc -c " +
      shell_quoted(". /usr/share/bash-completion/bash_completion && . " +
                   shell_quoted(completions + "/quarnel.bash") +
                   " && COMP_WORDS=(quarnel $0 $1); COMP_CWORD=2; COMP_LINE=\"quarnel $0 $1\";"
                   " COMP_POINT=${#COMP_LINE}; _quarnel; printf \"%s\\n\" \"${COMPREPLY[@]}\"");
  EXPECT_EQ(output_of(bash + " encrypt --js"), "--json\n");
  EXPECT_EQ(output_of(bash + " verify --progress=a"), "auto\nalways\n");
  EXPECT_EQ(output_of(bash + " decrypt --sal"), "--salvage\n");

  const std::string fish = "fish --no-config -c " +
                           shell_quoted("source " + shell_quoted(completions + "/quarnel.fish") +
                                        "; complete -C \"quarnel $argv\"") +
                           " --";
  EXPECT_EQ(output_of(fish + " 'info --js'"), "--json\tresults on standard output, one JSON object a line\n");
  EXPECT_EQ(output_of(fish + " 'verify --progress=j'"), "--progress=json\twhen to show progress\n");
  // fish sorts the candidates by the locale's collation.
  std::set<std::string> commands;
  std::istringstream offered(output_of(fish + " 'ver'"));
  for (std::string line; std::getline(offered, line);) commands.insert(line);
  EXPECT_EQ(commands, (std::set<std::string>{"verify\tcheck a container, writing nothing",
                                             "version\tshow the version"}));

  // zsh: the file parses, and loads as the completion function it names.
  EXPECT_EQ(output_of("zsh -n " + shell_quoted(completions + "/_quarnel")), "");
  EXPECT_NE(output_of("zsh -f -c " + shell_quoted("fpath=(" + shell_quoted(completions) +
                                                  " $fpath); autoload -Uz compinit; compinit -u -d zcompdump;"
                                                  " autoload +X _quarnel && print -r -- $_comps[quarnel]"))
                .find("_quarnel"),
            std::string::npos);
}
