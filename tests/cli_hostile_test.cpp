// The tool under hostile and careless conditions: closed descriptors,
// ignored signals, file size limits, names that try to steer the terminal,
// outputs that are the input. Each case runs one shell line in a fresh
// folder and checks the exit status, the one line on stderr and the files
// the folder holds afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>

#include "file_fixtures.h"
#include "tool_runs.h"

namespace {

struct Outcome {
  int status;
  std::string err;
};

// Runs `line` with sh in `dir`, the tool as $Q, the key in QUARNEL_KEY, and
// stderr kept apart from the folder's files.
Outcome run_line(const TempDir& dir, const TempDir& aside, const std::string& line) {
  const std::string err = aside.path("stderr");
  const std::string cmd = "cd " + shell_quoted(dir.path()) +
                          " && QUARNEL_KEY=k Q=" + shell_quoted(QUARNEL_CLI) + " sh -c " +
                          shell_quoted(line) + " 2>" + shell_quoted(err) + " </dev/null";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(err)};
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

struct Case {
  const char* what;
  const char* line;     // after the set-up: "plain" (5000 bytes) and "c.qrn", its container
  int status;           // the tool's exit status, which the line passes on
  const char* message;  // a regular expression the whole of stderr must match
  const char* files;    // the folder's names afterwards, sorted
  const char* check;    // a shell test of their content, "" for none
};

// "plain" stays as it was in every case; `check` tests the rest.
const Case kCases[] = {
    {"closed standard input is refused, not read as empty", "\"$Q\" encrypt - -o c1.qrn <&-", 1,
     "quarnel: error: \"-\": standard input is closed; there is no input to read\n", "c.qrn plain", ""},
    {"closed standard input named /dev/stdin", "\"$Q\" encrypt /dev/stdin -o c1.qrn <&-", 1,
     "quarnel: error: \"/dev/stdin\": standard input is closed; there is no input to read\n", "c.qrn plain",
     ""},
    {"closed standard output is refused", "\"$Q\" encrypt -o - plain >&-", 2,
     "quarnel: error: \"-\": standard output is closed; there is nowhere to write\n", "c.qrn plain", ""},
    {"closed standard error: the output still gets no error lines", "\"$Q\" encrypt -o c1.qrn plain 2>&-", 0,
     "", "c.qrn c1.qrn plain", "\"$Q\" decrypt -o - c1.qrn | cmp - plain"},
    // The tool waits in the open of the FIFO, its handlers set, when the signal comes.
    {"an ignored SIGINT stays ignored",
     "mkfifo f; trap '' INT; \"$Q\" decrypt -o back f & sleep 0.3; kill -INT $!; timeout 5 sh -c 'cat c.qrn "
     ">f'; "
     "wait $!",
     0, "", "back c.qrn f plain", "cmp back plain"},
    {"an ignored SIGHUP (as nohup leaves it) stays ignored",
     "mkfifo f; trap '' HUP; \"$Q\" decrypt -o back f & sleep 0.3; kill -HUP $!; "
     "timeout 5 sh -c 'cat c.qrn >f'; wait $!",
     0, "", "back c.qrn f plain", "cmp back plain"},
    {"a file size limit fails the one file, the next still runs",
     "head -c 300000 /dev/zero >big; (ulimit -f 100; \"$Q\" encrypt -j 1 big plain)", 2,
     "quarnel: error: \"big.qrn\": cannot create or write the output: File too large\n"
     "quarnel: encrypted \"plain\" into \"plain.qrn\"\n",
     "big c.qrn plain plain.qrn", ""},
    {"/dev/stderr is written through the descriptor, never replaced",
     "echo old >log; \"$Q\" decrypt --force -o /dev/stderr c.qrn 2>>log", 0, "", "c.qrn log plain",
     "{ echo old; cat plain; } | cmp - log"},
    {"too low an open-file limit is refused before anything is done", "ulimit -n 12; \"$Q\" encrypt plain", 2,
     "quarnel: error: the open-file limit is 12; the tool needs at least 16 files open at once\n",
     "c.qrn plain", ""},
    {"a container that records its own name is not restored onto itself, with --force too",
     "\"$Q\" encrypt --name c2.qrn -o c2.qrn plain && \"$Q\" decrypt --force c2.qrn", 2,
     "quarnel: error: \"c2.qrn\" records its own name, so it would be restored onto itself; name the output "
     "with -o or -O\n",
     "c.qrn c2.qrn plain", "\"$Q\" decrypt -o - c2.qrn | cmp - plain"},
    {"the output through .. is the input itself", "mkdir d; \"$Q\" encrypt -o d/../plain plain", 2,
     "quarnel: error: \"d/../plain\" is the input itself; name another output\n", "c.qrn d plain", ""},
    {"the output through a hard link is the input itself",
     "ln plain hard; \"$Q\" encrypt --force -o hard plain", 2,
     "quarnel: error: \"hard\" is the input itself; name another output\n", "c.qrn hard plain",
     "cmp hard plain"},
    {"--force onto a read-only file says so", "cp c.qrn ro; chmod 444 ro; \"$Q\" decrypt --force -o ro c.qrn",
     2, "quarnel: error: \"ro\" is read-only; --force does not replace a read-only file\n", "c.qrn plain ro",
     "cmp ro c.qrn"},
    {"a FIFO as FILE to encrypt is sent to standard input",
     "mkfifo f; \"$Q\" encrypt f & echo data >f; wait $!", 1,
     "quarnel: error: \"f\" is a FIFO, whose size is not known before it is read; give it on standard input "
     "\\(-\\)\n",
     "c.qrn f plain", ""},
    {"a pipe as FILE to decrypt into DIR is read once", "mkdir d; cat c.qrn | \"$Q\" decrypt -O d /dev/stdin",
     0, "quarnel: restored \"d/plain\"\n", "c.qrn d plain", "cmp d/plain plain"},
    {"a pipe as FILE restores in the current folder",
     "mkdir e && cd e && cat ../c.qrn | \"$Q\" decrypt /dev/stdin", 0, "quarnel: restored \"plain\"\n",
     "c.qrn e plain", "cmp e/plain plain"},
    {"a pipe as FILE that is no container", "printf 'no container' | \"$Q\" decrypt -O . /dev/stdin", 3,
     "quarnel: error: \"/dev/stdin\": not a container.*\n", "c.qrn plain", ""},
    {"a path not valid UTF-8 is shown byte by byte", "\"$Q\" info \"$(printf 'x\\340\\202\\233')\"", 1,
     "quarnel: error: \"x\\\\xe0\\\\x82\\\\x9b\": cannot open or read the input: No such file or directory\n",
     "c.qrn plain", ""},
    {"a stream's output name too long for its folder is refused before the stream is read",
     "yes | timeout 10 \"$Q\" encrypt - -o \"$(printf %0300d 0)\"", 2,
     "quarnel: error: \"0{300}\": cannot create or write the output: File name too long\n", "c.qrn plain",
     ""},
    {"a stream's output in a missing folder is refused before the stream is read",
     "yes | timeout 10 \"$Q\" encrypt - -o no/c1.qrn", 2,
     "quarnel: error: \"no/c1.qrn\": cannot create or write the output: No such file or directory\n",
     "c.qrn plain", ""},
    {"a stream's spool in a missing TMPDIR names the spool's folder, not the output",
     "printf data | TMPDIR=\"$PWD/none\" \"$Q\" encrypt - -o c1.qrn", 2,
     "quarnel: error: \"standard input\": cannot spool to \"/.*/none\": No such file or directory\n",
     "c.qrn plain", ""},
    {"a stream's spool to standard output in a TMPDIR that is no folder writes nothing",
     "printf data | TMPDIR=plain \"$Q\" encrypt - -o - >out", 2,
     "quarnel: error: \"standard input\": cannot spool to \"plain\": Not a directory\n", "c.qrn out plain",
     "[ ! -s out ]"},
    {"bytes after a container's end are ignored with a warning",
     "cat c.qrn c.qrn >both; \"$Q\" decrypt -o back both", 0,
     "quarnel: warning: \"both\": the [0-9]+ bytes after the container's end were ignored\n",
     "back both c.qrn plain",
     "cmp back plain && [ $(($(wc -c <both) - $(wc -c <c.qrn))) -eq $(wc -c <c.qrn) ]"},
    {"info of a folder is an input that cannot be read", "mkdir d; \"$Q\" info d", 1,
     "quarnel: error: \"d\": cannot open or read the input: Is a directory\n", "c.qrn d plain", ""},
    {"an output that is a folder says so", "mkdir d; \"$Q\" encrypt -o d plain", 2,
     "quarnel: error: \"d\": cannot create or write the output: Is a directory\n", "c.qrn d plain", ""},
    {"an empty FILE names no file", "\"$Q\" encrypt -o c1.qrn ''; \"$Q\" verify ''", 1,
     "quarnel: error: \"\": cannot open or read the input: No such file or directory\n"
     "quarnel: error: \"\": cannot open or read the input: No such file or directory\n",
     "c.qrn plain", ""},
    {"a missing key file gives the system's reason", "\"$Q\" decrypt --key-file 'no\"file' -o back c.qrn", 64,
     "quarnel: error: cannot read key file \"no\\\\\"file\": No such file or directory\n", "c.qrn plain", ""},
    {"a byte order mark before the key is no part of it",
     "printf '\\357\\273\\277k\\n' >key; env -u QUARNEL_KEY \"$Q\" decrypt --key-file key -o back c.qrn", 0,
     "", "back c.qrn key plain", "cmp back plain"},
    {"a stream gives an owner-only output",
     "\"$Q\" decrypt -o back - <c.qrn; chmod 644 c.qrn; cat c.qrn | \"$Q\" decrypt -o piped -", 0, "",
     "back c.qrn piped plain", "[ \"$(stat -c %a piped)\" = 600 ] && cmp piped plain"},
    {"a container cut short on standard output says what was written",
     "head -c 20000 /dev/zero >z; \"$Q\" encrypt -o z.qrn z && head -c 10000 z.qrn >cut && \"$Q\" decrypt -o "
     "- cut >back",
     13,
     "quarnel: error: \"cut\": cut short inside its data; 8192 bytes were already written to standard "
     "output\n",
     "back c.qrn cut plain z z.qrn", "head -c 8192 z | cmp - back"},
    {"damaged data written to a device is not 'left' there",
     "cp c.qrn bad; printf x | dd of=bad bs=1 seek=100 conv=notrunc 2>/dev/null; \"$Q\" decrypt -o /dev/null "
     "bad",
     7, "quarnel: error: \"bad\": .*; the output written to \"/dev/null\" is damaged\n", "bad c.qrn plain",
     ""},
};

}  // namespace

TEST(CliHostile, CasesLeaveTheirFilesAsTheySay) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir, aside;
    write_file(dir.path("plain"), pattern251(5000));
    ASSERT_EQ(run_line(dir, aside, "\"$Q\" encrypt -o c.qrn plain").status, 0);
    const Outcome o = run_line(dir, aside, c.line);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_TRUE(std::regex_match(o.err, std::regex(c.message))) << o.err;
    EXPECT_EQ(joined(dir.listing()), c.files);
    EXPECT_EQ(read_file(dir.path("plain")), pattern251(5000));
    if (*c.check != '\0') {
      EXPECT_EQ(run_line(dir, aside, c.check).status, 0) << c.check;
    }
  }
}

// A stored name is shown escaped wherever the tool names it: in info and in
// the line that names the restored file, while the file itself takes the
// name. Escaped are the controls, the line separators and every format
// character, which shows as nothing or reorders the line. A stored name
// that is not well-formed UTF-8 (overlong, a surrogate, above U+10FFFF) is
// read as Windows-1252 instead, as the file is restored.
TEST(CliHostile, ShownNamesAreEscaped) {
  struct Shown {
    const char* stored;
    const char* shown;
    const char* restored;  // the restored file's name, or null when it is another
  };
  const Shown kNames[] = {
      {"evil\xe2\x80\xaetxt.exe", "\"evil\\xe2\\x80\\xaetxt.exe\"", "evil\xe2\x80\xaetxt.exe"},  // RLO
      {"a\xe2\x81\xa6"
       "b\xd8\x9c",
       "\"a\\xe2\\x81\\xa6b\\xd8\\x9c\"",
       "a\xe2\x81\xa6"
       "b\xd8\x9c"},  // isolate, Arabic letter mark
      {"line\xe2\x80\xa8"
       "end",
       "\"line\\xe2\\x80\\xa8end\"",
       "line\xe2\x80\xa8"
       "end"},                                                                             // line separator
      {"zero\xe2\x80\x8bwidth", "\"zero\\xe2\\x80\\x8bwidth\"", "zero\xe2\x80\x8bwidth"},  // U+200B
      {"soft\xc2\xadhyphen", "\"soft\\xc2\\xadhyphen\"", "soft\xc2\xadhyphen"},            // U+00AD
      {"tag\xf3\xa0\x80\x81", "\"tag\\xf3\\xa0\\x80\\x81\"", "tag\xf3\xa0\x80\x81"},       // U+E0001
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\"", nullptr},
      {"over\xe0\x82\x9blong",
       "\"over\xc3\xa0\xe2\x80\x9a\xe2\x80\xba"
       "long\"",
       "over\xc3\xa0\xe2\x80\x9a\xe2\x80\xba"
       "long"},  // an overlong ESC, not taken as one
      {"big\xf4\x90\x80\x80", "\"big\xc3\xb4\\xc2\\x90\xe2\x82\xac\xe2\x82\xac\"",
       nullptr},  // 0x90: a C1 control
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91\"",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91"},  // kept
  };
  for (const Shown& n : kNames) {
    SCOPED_TRACE(n.shown);
    TempDir dir, aside;
    write_file(dir.path("p"), text_bytes("x"));
    ASSERT_EQ(run_line(dir, aside, "\"$Q\" encrypt -o c.qrn p").status, 0);
    write_file(dir.path("e.qrn"), with_stored_name(read_file(dir.path("c.qrn")), n.stored));
    std::filesystem::remove(dir.path("c.qrn"));
    const Outcome info = run_line(dir, aside, "\"$Q\" info e.qrn >&2");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.err.find("name:        " + std::string(n.shown) + "\n"), std::string::npos) << info.err;
    if (n.restored == nullptr) continue;
    const Outcome restored = run_line(dir, aside, "\"$Q\" decrypt e.qrn");
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.err, "quarnel: restored " + std::string(n.shown) + "\n");
    EXPECT_EQ(read_file(dir.path(n.restored)), text_bytes("x"));
  }
}
