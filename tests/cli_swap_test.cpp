// A tree changed under a walk: between its listing and the run (while the
// tool waits for the key) a folder is swapped for a link out of the tree,
// a file for a FIFO or for another file. The file concerned fails with
// status 1 and one line, the rest of the run goes on, and nothing outside
// the tree is read or written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "file_fixtures.h"
#include "tool_runs.h"

namespace {

struct SwapCase {
  const char* what;
  const char* command;  // the tool's arguments, to which --key-file kf is added
  const char* swap;     // run once the tool waits for its key
  int status;
  const char* message;  // stderr's lines, in any order: a file's line comes as it ends
  const char* check;    // a shell test of the folder afterwards
};

// Each case starts from tree/d/s ("inside"), tree/f ("file"), tree/g
// ("other") and outside/s ("secret"), the containers of tree/d/s and
// tree/f as tree/d/s.qrn and tree/f.qrn for the decryptions.
const SwapCase kSwaps[] = {
    {"a folder swapped for a link out of the tree is not entered", "encrypt -r -j 1 tree",
     "mv tree/d tree/d.old && ln -s ../outside tree/d", 1,
     "quarnel: error: \"tree/d/s\": its folder \"tree/d\" is gone or was replaced since the walk listed it\n"
     "quarnel: encrypted \"tree/f\" into \"tree/f.qrn\"\n"
     "quarnel: encrypted \"tree/g\" into \"tree/g.qrn\"\n"
     "quarnel: 2 encrypted, 0 skipped, 1 failed\n",
     "[ \"$(ls outside)\" = s ] && [ \"$(ls tree/d.old)\" = s ]"},
    {"a file swapped for a FIFO is not waited on", "encrypt -r -j 1 tree", "rm tree/f && mkfifo tree/f", 1,
     "quarnel: encrypted \"tree/d/s\" into \"tree/d/s.qrn\"\n"
     "quarnel: error: \"tree/f\": it is no longer a regular file (a FIFO, a device or a folder took its "
     "place); not read\n"
     "quarnel: encrypted \"tree/g\" into \"tree/g.qrn\"\n"
     "quarnel: 2 encrypted, 0 skipped, 1 failed\n",
     "[ -p tree/f ] && [ ! -e tree/f.qrn ]"},
    {"a file swapped for another is not read", "encrypt -r -j 1 tree", "mv tree/g tree/f", 1,
     "quarnel: encrypted \"tree/d/s\" into \"tree/d/s.qrn\"\n"
     "quarnel: error: \"tree/f\": it was replaced by another file since the walk listed it; not read\n"
     "quarnel: error: \"tree/g\": it is gone since the walk listed it\n"
     "quarnel: 1 encrypted, 0 skipped, 2 failed\n",
     "[ ! -e tree/f.qrn ] && [ ! -e tree/g.qrn ]"},
    {"a file swapped for a link is not followed", "encrypt -r -j 1 tree",
     "rm tree/f && ln -s ../outside/s tree/f", 1,
     "quarnel: encrypted \"tree/d/s\" into \"tree/d/s.qrn\"\n"
     "quarnel: error: \"tree/f\": it was replaced by a link since the walk listed it; not followed\n"
     "quarnel: encrypted \"tree/g\" into \"tree/g.qrn\"\n"
     "quarnel: 2 encrypted, 0 skipped, 1 failed\n",
     "[ ! -e tree/f.qrn ] && [ \"$(ls outside)\" = s ]"},
    {"a decryption's folder swapped for a link restores nothing outside", "decrypt -r -j 1 tree",
     "mv tree/d tree/d.old && mkdir outside/d && cp tree/d.old/s.qrn outside/d/ && ln -s ../outside/d tree/d",
     1,
     "quarnel: error: \"tree/d/s.qrn\": its folder \"tree/d\" is gone or was replaced since the walk listed "
     "it\n"
     "quarnel: restored \"tree/f\"\n"
     "quarnel: 1 restored, 0 damaged (0 kept, as named above), 0 wrong key, 1 skipped, 1 failed\n",
     "[ \"$(ls outside/d)\" = s.qrn ]"},
};

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Runs the tool with the key from a FIFO, which it opens only after its
// walk; `swap` runs once the tool holds the FIFO open, then the key comes.
int run_swapped(const TempDir& dir, const SwapCase& c, std::string& err) {
  // The shell's open of the FIFO for writing returns once the tool has
  // opened it for reading: the walk is over then. Seen from the FIFO, and
  // not from /proc, which an ordinary user cannot read of the tool (it
  // makes itself undumpable to keep the key out of core files).
  const std::string line = std::string("\"$Q\" ") + c.command + " --key-file kf 2>err & pid=$!; exec 3>kf; " +
                           c.swap + " && echo k >&3; exec 3>&-; wait $pid";
  const std::string cmd = "cd " + shell_quoted(dir.path()) +
                          " && mkfifo kf && Q=" + shell_quoted(QUARNEL_CLI) + " timeout 60 sh -c " +
                          shell_quoted(line) + " </dev/null";
  const int raw = std::system(cmd.c_str());
  err = slurp(dir.path("err"));
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

TEST(CliSwap, ReplacedEntriesFailAloneAndNothingOutsideIsTouched) {
  for (const SwapCase& c : kSwaps) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directories(dir.path("tree/d"));
    std::filesystem::create_directories(dir.path("outside"));
    write_file(dir.path("tree/d/s"), Bytes{'i', 'n', 's', 'i', 'd', 'e'});
    write_file(dir.path("tree/f"), Bytes{'f', 'i', 'l', 'e'});
    write_file(dir.path("tree/g"), Bytes{'o', 't', 'h', 'e', 'r'});
    write_file(dir.path("outside/s"), Bytes{'s', 'e', 'c', 'r', 'e', 't'});
    if (std::string(c.command).rfind("decrypt", 0) == 0) {
      ASSERT_EQ(
          run_shell(dir, "QUARNEL_KEY=k \"$Q\" encrypt tree/d/s tree/f 2>/dev/null && rm tree/d/s tree/f"),
          0);
    }
    std::string err;
    EXPECT_EQ(run_swapped(dir, c, err), c.status) << err;
    EXPECT_EQ(sorted_lines(err), sorted_lines(c.message));
    EXPECT_EQ(read_file(dir.path("outside/s")), (Bytes{'s', 'e', 'c', 'r', 'e', 't'}));
    EXPECT_EQ(run_shell(dir, c.check), 0) << c.check;
  }
}
