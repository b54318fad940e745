// The tool for programs and for people who type: --json results read back
// with Python's json module, and the options in the forms people use.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "file_fixtures.h"
#include "tool_runs.h"

namespace {

// Each JSON line of `out` as Python's json reads it, written back with
// sorted keys and \u escapes; empty with a failure when a line is no JSON
// object or carries a raw control, separator or format character.
std::vector<std::string> json_lines(const std::string& out) {
  TempDir aside;
  {
    std::ofstream f(aside.path("out"), std::ios::binary);
    f << out;
  }
  const std::string cmd = "python3 " +
                          shell_quoted(std::string(QUARNEL_SOURCE_DIR) + "/tests/json_lines.py") + " <" +
                          shell_quoted(aside.path("out")) + " >" + shell_quoted(aside.path("read"));
  const int raw = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out;
  std::vector<std::string> lines;
  std::istringstream read(slurp(aside.path("read")));
  for (std::string line; std::getline(read, line);) lines.push_back(line);
  return lines;
}

// The one line among `lines` that holds every one of `parts`.
std::string line_with(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
  std::string found;
  for (const std::string& l : lines) {
    bool all = true;
    for (const std::string& p : parts) all = all && l.find(p) != std::string::npos;
    if (!all) continue;
    EXPECT_TRUE(found.empty()) << "two lines hold " << parts[0];
    found = l;
  }
  EXPECT_FALSE(found.empty()) << "no line holds " << parts[0];
  return found;
}

bool holds(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos;
}

// Names that a terminal, a log or a parser would take for something else:
// a byte that is no UTF-8, a right-to-left override, a zero width space, a
// line separator, a tab, a C1 control and DEL.
struct HostileName {
  std::string bytes;
  std::string json;  // the name as Python writes it back, after "jd/"
  bool has_bytes;    // not all UTF-8: a "file_bytes" beside it
};
const HostileName kHostileNames[] = {
    {"bad\xff", "bad\\ufffd", true},
    {"rtl\xe2\x80\xae", "rtl\\u202e", false},
    {"zw\xe2\x80\x8b", "zw\\u200b", false},
    {"ls\xe2\x80\xa8", "ls\\u2028", false},
    {"tab\t", "tab\\t", false},
    {"c1\xc2\x85", "c1\\u0085", false},
    {"del\x7f", "del\\u007f", false},
    {"cut\xe2\x80", "cut\\ufffd\\ufffd", true},
};

TEST(CliJson, WalkResultsNameEveryFileSafely) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("jd/sub"));
  for (const HostileName& n : kHostileNames) write_file(dir.path("jd/" + n.bytes), text_bytes("data"));
  write_file(dir.path("jd/sub/plain.txt"), text_bytes("twelve bytes"));
  std::filesystem::create_symlink("sub", dir.path("jd/link"));

  const ToolRun enc = run_tool(dir, {"encrypt", "-r", "--json", "jd"});
  ASSERT_EQ(enc.status, 0) << enc.err;
  const std::vector<std::string> lines = json_lines(enc.out);
  ASSERT_EQ(lines.size(), std::size(kHostileNames) + 3);  // the files, the link, the summary
  for (const HostileName& n : kHostileNames) {
    SCOPED_TRACE(n.json);
    const std::string l = line_with(lines, {"\"file\": \"jd/" + n.json + "\""});
    EXPECT_TRUE(holds(l, "\"outcome\": \"encrypted\"")) << l;
    EXPECT_TRUE(holds(l, "\"output\": \"jd/" + n.json + ".qrn\"")) << l;
    EXPECT_EQ(holds(l, "\"file_bytes\": \"6a642f"), n.has_bytes) << l;
    EXPECT_TRUE(std::filesystem::exists(dir.path("jd/" + n.bytes + ".qrn")));
  }
  const std::string bad = line_with(lines, {"jd/bad\\ufffd\""});
  EXPECT_TRUE(holds(bad, "\"file_bytes\": \"6a642f626164ff\"")) << bad;
  EXPECT_TRUE(holds(line_with(lines, {"plain.txt\""}), "\"plain_size\": 12"));
  EXPECT_TRUE(holds(line_with(lines, {"jd/link"}), "\"outcome\": \"skipped\""));
  EXPECT_EQ(lines.back(),
            "{\"summary\": {\"damaged\": 0, \"encrypted\": 9, \"failed\": 0, \"kept\": 0, \"removed\": 0, "
            "\"skipped\": 1, \"status\": 0, \"stopped\": 0, \"wrong_key\": 0}}");

  // Again: every output exists now, and each file says so.
  const std::vector<std::string> again = json_lines(run_tool(dir, {"encrypt", "-r", "--json", "jd"}).out);
  const std::string refused = line_with(again, {"plain.txt\"", "\"status\": 73"});
  EXPECT_TRUE(holds(refused, "\"outcome\": \"exists\"")) << refused;
  EXPECT_TRUE(holds(refused, "\"error\": \"\\\"jd/sub/plain.txt.qrn\\\" exists")) << refused;

  const std::vector<std::string> wrong =
      json_lines(run_tool(dir, {"verify", "--json", "-r", "jd"}, "another key").out);
  EXPECT_TRUE(holds(line_with(wrong, {"plain.txt.qrn\""}), "\"outcome\": \"wrong_key\""));
  EXPECT_TRUE(holds(wrong.back(), "\"status\": 5, \"stopped\": 0, \"verified\": 0, \"wrong_key\": 9"));

  const ToolRun dec = run_tool(dir, {"decrypt", "--json", "-r", "-O", "back", "jd"});
  ASSERT_EQ(dec.status, 0) << dec.err;
  const std::vector<std::string> restored = json_lines(dec.out);
  EXPECT_TRUE(holds(line_with(restored, {"plain.txt.qrn\""}), "\"output\": \"back/sub/plain.txt\""));
  EXPECT_TRUE(holds(restored.back(), "\"restored\": 9"));
  EXPECT_EQ(slurp(dir.path("back/sub/plain.txt")), "twelve bytes");
}

// rekey -r -j -O: the walk's containers enciphered again into a mirrored
// folder, the old ones untouched, then in place; each file's line says
// "rekeyed", and a file that is no container is passed over.
TEST(CliJson, RekeyOfAWalkMirrorsUnderTheOutputFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("jd/a"));
  std::filesystem::create_directories(dir.path("jd/b"));
  write_file(dir.path("jd/a/x"), pattern251(70'000));
  write_file(dir.path("jd/b/y"), text_bytes("twelve bytes"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-r", "jd"}).status, 0);
  std::filesystem::remove(dir.path("jd/a/x"));
  std::filesystem::remove(dir.path("jd/b/y"));
  write_file(dir.path("jd/b/plain"), text_bytes("not a container"));
  write_file(dir.path("new key"), text_bytes("another horse\n"));
  const Bytes x = read_file(dir.path("jd/a/x.qrn")), y = read_file(dir.path("jd/b/y.qrn"));

  const ToolRun mirrored =
      run_tool(dir, {"rekey", "-r", "-j", "3", "--json", "-O", "out", "--new-key-file", "new key", "jd"});
  ASSERT_EQ(mirrored.status, 0) << mirrored.err;
  const std::vector<std::string> lines = json_lines(mirrored.out);
  const std::string l = line_with(lines, {"\"file\": \"jd/a/x.qrn\""});
  EXPECT_TRUE(holds(l, "\"outcome\": \"rekeyed\"")) << l;
  EXPECT_TRUE(holds(l, "\"output\": \"out/a/x.qrn\"")) << l;
  EXPECT_TRUE(holds(l, "\"plain_size\": 70000")) << l;
  EXPECT_TRUE(holds(line_with(lines, {"jd/b/plain\""}), "\"outcome\": \"skipped\""));
  EXPECT_TRUE(holds(lines.back(), "\"rekeyed\": 2, \"removed\": 0, \"skipped\": 1")) << lines.back();
  EXPECT_EQ(read_file(dir.path("jd/a/x.qrn")), x);
  EXPECT_EQ(read_file(dir.path("jd/b/y.qrn")), y);
  EXPECT_EQ(run_tool(dir, {"verify", "-r", "out"}, "another horse").status, 0);
  EXPECT_EQ(run_tool(dir, {"verify", "-r", "out"}).status, 5);

  const ToolRun in_place = run_tool(dir, {"rekey", "-r", "-j", "2", "--new-key-file", "new key", "jd"});
  ASSERT_EQ(in_place.status, 0) << in_place.err;
  EXPECT_TRUE(holds(in_place.err, "quarnel: 2 rekeyed, 0 damaged, 0 wrong key, 1 skipped, 0 failed\n"))
      << in_place.err;
  ASSERT_EQ(run_tool(dir, {"decrypt", "-r", "-O", "back", "jd"}, "another horse").status, 0);
  EXPECT_EQ(read_file(dir.path("back/a/x")), pattern251(70'000));
  EXPECT_EQ(slurp(dir.path("back/b/y")), "twelve bytes");
}

// decrypt --salvage of a container file lists its holes: one for a bad
// chunk length in a writer's layout, none for a sound container, and no
// list at all without --salvage.
TEST(CliJson, SalvageListsItsHoles) {
  TempDir dir;
  write_file(dir.path("data"), pattern251(200'000));
  ASSERT_EQ(run_tool(dir, {"encrypt", "data"}).status, 0);
  Bytes c = read_file(dir.path("data.qrn"));
  const std::size_t header = 43 + 4, record = 4 + 8192;
  c[header + 3 * record + 3] = 0x7f;
  write_file(dir.path("bad.qrn"), c);
  const std::vector<std::string> bad =
      json_lines(run_tool(dir, {"decrypt", "--salvage", "--json", "-o", "out", "bad.qrn"}).out);
  EXPECT_TRUE(holds(line_with(bad, {"\"file\": \"bad.qrn\""}),
                    "\"holes\": [{\"container_offset\": " + std::to_string(header + 3 * record) +
                        ", \"plain_length\": 8192, \"plain_offset\": 24576, \"repaired\": true}]"))
      << bad[0];
  const std::vector<std::string> sound =
      json_lines(run_tool(dir, {"decrypt", "--salvage", "--json", "-O", "back", "data.qrn"}).out);
  EXPECT_TRUE(holds(line_with(sound, {"\"file\": \"data.qrn\""}), "\"holes\": []")) << sound[0];
  const std::vector<std::string> plain =
      json_lines(run_tool(dir, {"decrypt", "--json", "-o", "p", "data.qrn"}).out);
  EXPECT_FALSE(holds(line_with(plain, {"\"file\": \"data.qrn\""}), "holes")) << plain[0];
}

TEST(CliJson, InfoGivesTheHeaderAsStored) {
  TempDir dir;
  write_file(dir.path("n\xff.txt"), text_bytes("plain"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "--plain", "--buffer-size", "1024", "n\xff.txt"}).status, 0);
  write_file(dir.path("not.qrn"), text_bytes("no container at all"));
  const ToolRun r = run_tool(dir, {"info", "--json", "n\xff.txt.qrn", "not.qrn"});
  EXPECT_EQ(r.status, 3);
  const std::vector<std::string> lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  const std::string& info = lines[0];
  for (const char* part : {"\"file\": \"n\\ufffd.txt.qrn\"", "\"name\": \"n\\u00ff.txt\"",
                           "\"stored_name_bytes\": \"6eff2e747874\"", "\"mode\": \"plain\"",
                           "\"plain_size\": 5", "\"buffer_size\": 1024", "\"attributes\": "})
    EXPECT_TRUE(holds(info, part)) << part << " in " << info;
  // Latin-1 in the container reads as UTF-8 here: the name is valid UTF-8.
  EXPECT_FALSE(holds(info, "name_bytes\": \"6ec3")) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex(R"("encrypted": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}")")))
      << info;
  EXPECT_TRUE(std::regex_search(info, std::regex(R"("encrypted_days": \d+\.\d+)"))) << info;
  EXPECT_EQ(lines[1],
            "{\"error\": \"\\\"not.qrn\\\": not a container\", \"file\": \"not.qrn\", \"outcome\": "
            "\"not_a_container\", \"status\": 3}");
}

TEST(CliJson, StreamsGiveOneLineAndASummary) {
  TempDir dir;
  EXPECT_EQ(run_shell(dir, "printf 'from a pipe' | \"$Q\" encrypt --json -o p.qrn - >enc.json"), 0);
  const std::vector<std::string> enc = json_lines(slurp(dir.path("enc.json")));
  ASSERT_EQ(enc.size(), 2u);
  EXPECT_TRUE(holds(enc[0], "\"file\": \"standard input\"")) << enc[0];
  EXPECT_TRUE(holds(enc[0], "\"plain_size\": 11")) << enc[0];
  EXPECT_EQ(run_shell(dir, "\"$Q\" decrypt --json -o /dev/fd/3 p.qrn 3>back >dec.json"), 0);
  EXPECT_EQ(slurp(dir.path("back")), "from a pipe");
  EXPECT_TRUE(holds(json_lines(slurp(dir.path("dec.json")))[0], "\"output\": \"/dev/fd/3\""));
}

// A usage error gives nothing on standard output; a standard output that
// cannot take the results is status 2, the files done all the same.
TEST(CliJson, NothingHalfSaid) {
  TempDir dir;
  write_file(dir.path("f"), text_bytes("x"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"encrypt", "--json", "-o", "-", "f"},
                                               {"encrypt", "--json", "--progress=bogus", "f"},
                                               {"verify", "--json"},
                                               {"info", "--json", "--bogus", "f"}}) {
    const ToolRun r = run_tool(dir, args);
    EXPECT_EQ(r.status, 64) << args[2];
    EXPECT_EQ(r.out, "") << args[2];
  }
  EXPECT_NE(run_tool(dir, {"encrypt", "--progress=bogus", "f"}).err.find("auto, always, never or json"),
            std::string::npos);
  EXPECT_EQ(run_shell(dir, "\"$Q\" encrypt --json f >&-"), 2);
  EXPECT_NE(slurp(dir.path(".stderr")).find("the JSON results could not be written"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.path("f.qrn")));
  EXPECT_EQ(run_shell(dir, "\"$Q\" verify --json f.qrn >/dev/full"), 2);
  EXPECT_NE(slurp(dir.path(".stderr")).find("No space left"), std::string::npos);
}

TEST(CliJson, GuessGivesEachContainer) {
  TempDir dir;
  write_file(dir.path("a"), text_bytes("secret"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "a"}, "tulip").status, 0);
  write_file(dir.path("words"), text_bytes("rose\ntulip\n"));
  const ToolRun r = run_tool(dir, {"guess", "--json", "--wordlist", "words", "a.qrn"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = json_lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(holds(lines[0], "\"found\": true, \"key\": \"tulip\", \"key_bytes\": \"74756c6970\""))
      << lines[0];
  const ToolRun none = run_tool(dir, {"guess", "--json", "--wordlist", "a", "a.qrn"});
  EXPECT_EQ(none.status, 5);
  const std::vector<std::string> missed = json_lines(none.out);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0], "{\"file\": \"a.qrn\", \"found\": false, \"tried\": 1}");
  // A match on a container cut short cannot be confirmed: said so, without
  // the candidate.
  const Bytes whole = read_file(dir.path("a.qrn"));
  write_file(dir.path("cut.qrn"), Bytes(whole.begin(), whole.end() - 10));
  const ToolRun cut = run_tool(dir, {"guess", "--json", "--wordlist", "words", "cut.qrn"});
  EXPECT_EQ(cut.status, 65) << cut.err;
  const std::vector<std::string> unconfirmed = json_lines(cut.out);
  ASSERT_EQ(unconfirmed.size(), 1u);
  EXPECT_EQ(
      unconfirmed[0],
      "{\"damage\": \"cut short inside its data\", \"file\": \"cut.qrn\", \"found\": false, \"tried\": 2, "
      "\"unconfirmed\": true}");
  EXPECT_EQ(cut.out.find("tulip"), std::string::npos) << cut.out;
}

// -q leaves the notes out and keeps the errors; -v names each file a walk
// passed over.
TEST(CliJson, QuietAndVerbose) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("d"));
  write_file(dir.path("d/one"), text_bytes("1"));
  write_file(dir.path("d/two"), text_bytes("2"));
  ASSERT_EQ(run_tool(dir, {"encrypt", "-r", "d"}).status, 0);
  const ToolRun quiet = run_tool(dir, {"decrypt", "-rq", "-O", "out", "d"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  const ToolRun refused = run_tool(dir, {"decrypt", "-rq", "-O", "out", "d"});
  EXPECT_EQ(refused.status, 73);
  EXPECT_NE(refused.err.find("error: \"out/one\" exists"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("restored"), std::string::npos);
  const ToolRun verbose = run_tool(dir, {"verify", "-rv", "d"});
  EXPECT_NE(verbose.err.find("skipped \"d/one\": not a container"), std::string::npos) << verbose.err;
  EXPECT_EQ(run_tool(dir, {"verify", "-r", "d"}).err.find("skipped \"d/one"), std::string::npos);
}

// --progress=json: every line on standard error is a JSON object; each
// file's last progress line has all its plain bytes, and the whole
// command's comes last with every byte of the run.
TEST(CliProgress, JsonGivesPlainBytes) {
  TempDir dir;
  write_file(dir.path("big"), Bytes(3'000'000, 0x5a));
  write_file(dir.path("small"), text_bytes("tiny"));
  for (const char* work : {"encrypt", "decrypt"}) {
    const bool decrypting = std::string(work) == "decrypt";
    const std::vector<std::string> args =
        decrypting
            ? std::vector<std::string>{"decrypt", "--progress", "json", "-O", "out", "big.qrn", "small.qrn"}
            : std::vector<std::string>{"encrypt", "--progress=json", "big", "small"};
    const ToolRun r = run_tool(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = json_lines(r.err);
    ASSERT_FALSE(lines.empty());
    std::string last_big, last_small;
    for (const std::string& l : lines) {
      EXPECT_TRUE(holds(l, "{\"progress\": {") || holds(l, "{\"message\": {\"file\": ")) << l;
      if (holds(l, "\"file\": \"" + std::string(decrypting ? "big.qrn" : "big") + "\"")) last_big = l;
      if (holds(l, "\"file\": \"" + std::string(decrypting ? "small.qrn" : "small") + "\"")) last_small = l;
    }
    EXPECT_TRUE(holds(last_big, "\"done_bytes\": 3000000, \"eta_seconds\": 0")) << last_big;
    EXPECT_TRUE(holds(last_big, "\"total_bytes\": 3000000}")) << last_big;
    EXPECT_TRUE(holds(last_small, "\"done_bytes\": 4, \"eta_seconds\": 0")) << last_small;
    EXPECT_TRUE(holds(lines.back(), "\"done_bytes\": 3000004, \"eta_seconds\": 0")) << lines.back();
    EXPECT_TRUE(holds(lines.back(), "\"file\": null, \"total_bytes\": 3000004}")) << lines.back();
    EXPECT_TRUE(holds(line_with(lines, {"message", decrypting ? "restored" : "encrypted", "small"}),
                      "\"level\": \"note\""))
        << r.err;
  }
  write_file(dir.path("words"), text_bytes("rose\ncorrect horse\n"));
  const ToolRun g = run_tool(dir, {"guess", "--progress=json", "--wordlist", "words", "small.qrn"});
  EXPECT_EQ(g.status, 0) << g.err;
  std::string last_tick;
  for (const std::string& l : json_lines(g.err))
    if (holds(l, "{\"progress\": ")) last_tick = l;
  EXPECT_TRUE(holds(last_tick, "\"eta_seconds\": null, \"keys_per_second\": ")) << g.err;
  EXPECT_TRUE(holds(last_tick, "\"total\": null, \"tried\": 2}}")) << g.err;  // a list is read as it goes
}

// Files run side by side: each one's progress only grows and its last line
// has all its bytes, the whole command's line comes last, and every file's
// result reaches standard output once.
TEST(CliProgress, FilesSideBySideEachEndWhole) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("d"));
  std::map<std::string, std::int64_t> sizes;
  std::int64_t all = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "d/f" + std::to_string(i);
    sizes[name] = 3000 * (i % 7) + 50'000 * (i % 3);
    all += sizes[name];
    write_file(dir.path(name), Bytes(static_cast<std::size_t>(sizes[name]), static_cast<std::uint8_t>(i)));
  }
  const ToolRun r = run_tool(dir, {"encrypt", "-r", "-j4", "--json", "--progress=json", "d"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::regex progress(
      R"re(^\{"progress": \{"bytes_per_second": [^,]+, "done_bytes": (\d+), "eta_seconds": [^,]+, "file": (null|"([^"]+)"), "total_bytes": (\d+|null)\}\}$)re");
  std::map<std::string, std::int64_t> last;
  std::string last_line;
  for (const std::string& l : json_lines(r.err)) {
    std::smatch m;
    if (!std::regex_match(l, m, progress)) continue;
    last_line = l;
    if (m[2] == "null") continue;
    const std::int64_t done = std::stoll(m[1]);
    EXPECT_TRUE(sizes.count(m[3])) << l;
    EXPECT_EQ(m[4], std::to_string(sizes[m[3]])) << l;
    EXPECT_GE(done, last.count(m[3]) ? last[m[3]] : 0) << l;
    last[m[3]] = done;
  }
  EXPECT_EQ(last, sizes);
  EXPECT_TRUE(
      holds(last_line, "\"done_bytes\": " + std::to_string(all) + ", \"eta_seconds\": 0, \"file\": null"))
      << last_line;
  const std::vector<std::string> results = json_lines(r.out);
  ASSERT_EQ(results.size(), sizes.size() + 1) << r.out;
  for (const auto& [name, size] : sizes)
    EXPECT_TRUE(holds(line_with(results, {"\"file\": \"" + name + "\""}), "\"outcome\": \"encrypted\""));
  EXPECT_TRUE(holds(results.back(), "{\"summary\": {")) << results.back();
}

// --progress=always (or a bare --progress, which takes no file for its
// value) writes whole lines where standard error is no terminal; -q alone
// shows none.
TEST(CliProgress, AlwaysWritesLinesWithoutATerminal) {
  TempDir dir;
  write_file(dir.path("f"), Bytes(2'000'000, 1));
  const ToolRun r = run_tool(dir, {"encrypt", "--progress", "f"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
  EXPECT_NE(r.err.find("[##############################] 100%"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
  const ToolRun never = run_tool(dir, {"decrypt", "--progress=never", "-O", "out", "f.qrn"});
  EXPECT_EQ(never.err, "quarnel: restored \"out/f\"\n");
  EXPECT_EQ(run_tool(dir, {"verify", "-q", "f.qrn"}).err, "");
}

// Options as people type them: joined short switches and values, -V and
// version, help COMMAND; a key never read from the command line, nor echoed.
TEST(CliOptions, TypedForms) {
  TempDir dir;
  write_file(dir.path("f"), text_bytes("data"));
  std::filesystem::create_directories(dir.path("tree"));
  write_file(dir.path("tree/g"), text_bytes("more"));
  EXPECT_EQ(run_tool(dir, {"encrypt", "-j2", "-oc.qrn", "f"}).status, 0);
  EXPECT_EQ(run_tool(dir, {"encrypt", "-fj1", "-o", "c.qrn", "f"}).status, 0) << "-f joined to -j";
  EXPECT_EQ(run_tool(dir, {"decrypt", "-fo", "back", "c.qrn"}).status, 0);
  EXPECT_EQ(slurp(dir.path("back")), "data");
  EXPECT_EQ(run_tool(dir, {"encrypt", "-rOvault", "tree"}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path("vault/g.qrn")));
  EXPECT_EQ(run_tool(dir, {"decrypt", "vault", "-rfOrestored"}).status, 0) << "options after the files";
  EXPECT_EQ(slurp(dir.path("restored/g")), "more");
  EXPECT_EQ(run_tool(dir, {"encrypt", "--", "-rf"}).status, 1) << "after --, -rf is a file";

  for (const std::vector<std::string>& args : {std::vector<std::string>{"encrypt", "-rkhunter2", "f"},
                                               {"encrypt", "-khunter2", "f"},
                                               {"guess", "--near=hunter2", "c.qrn"},
                                               {"decrypt", "-fxhunter2", "c.qrn"}}) {
    const ToolRun r = run_tool(dir, args);
    EXPECT_EQ(r.status, 64) << args[1];
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
  }
  EXPECT_NE(run_tool(dir, {"decrypt", "-fxhunter2", "c.qrn"}).err.find("unknown option -x"),
            std::string::npos);

  const std::string version = run_tool(dir, {"--version"}).out;
  EXPECT_EQ(version.rfind("quarnel ", 0), 0u);
  EXPECT_EQ(run_tool(dir, {"-V"}).out, version);
  EXPECT_EQ(run_tool(dir, {"version"}).out, version);
  const std::string overview = run_tool(dir, {"--help"}).out;
  EXPECT_EQ(run_tool(dir, {"-h"}).out, overview);
  EXPECT_EQ(run_tool(dir, {"help"}).out, overview);
  const std::string encrypt_help = run_tool(dir, {"encrypt", "--help"}).out;
  EXPECT_EQ(run_tool(dir, {"help", "encrypt"}).out, encrypt_help);
  EXPECT_EQ(run_tool(dir, {"encrypt", "-rh"}).out, encrypt_help);
  EXPECT_EQ(run_tool(dir, {"help", "bogus"}).status, 64);
}

// The manual page's words of a troff paragraph: the text of its lines,
// font requests undone, escapes as the characters they stand for.
std::string troff_words(const std::vector<std::string>& lines) {
  std::string text;
  for (std::string line : lines) {
    std::string words;
    if (line.rfind(".B ", 0) == 0 || line.rfind(".I ", 0) == 0) {
      words = line.substr(3);
    } else if (line.rfind(".RB ", 0) == 0 || line.rfind(".BR ", 0) == 0) {
      std::istringstream parts(line.substr(4));
      for (std::string p; parts >> p;) words += p;  // alternating fonts, no space between
    } else {
      words = line;
    }
    text += (text.empty() ? "" : " ") + words;
  }
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// --help lists every exit status in numeric order, each in the manual
// page's words.
TEST(CliOptions, HelpExitStatusesMatchTheManualPage) {
  TempDir dir;
  std::ifstream man(std::string(QUARNEL_SOURCE_DIR) + "/docs/quarnel.1");
  std::vector<std::pair<int, std::string>> manual;
  bool in_section = false;
  std::vector<std::string> paragraph;
  int status = -1;
  const auto finish = [&] {
    if (status >= 0) manual.emplace_back(status, troff_words(paragraph));
    paragraph.clear();
    status = -1;
  };
  for (std::string line; std::getline(man, line);) {
    if (line.rfind(".SH", 0) == 0) {
      if (in_section) break;
      in_section = line == ".SH EXIT STATUS";
      continue;
    }
    if (!in_section) continue;
    if (line == ".TP" || line == ".PP") {
      finish();
      if (line == ".TP") status = -2;  // the next line is the status
    } else if (status == -2) {
      status = std::stoi(line.substr(3));
    } else if (status >= 0) {
      paragraph.push_back(line);
    }
  }
  finish();
  ASSERT_GT(manual.size(), 15u);

  std::vector<std::pair<int, std::string>> help;
  std::istringstream text(run_tool(dir, {"--help"}).out);
  const std::regex entry(R"(^ {2,4}(\d+)  (.*)$)"), more(R"(^ {7}(\S.*)$)");
  bool listing = false;
  for (std::string line; std::getline(text, line);) {
    std::smatch m;
    if (line.rfind("Exit status:", 0) == 0) listing = true;
    if (!listing) continue;
    if (std::regex_match(line, m, entry)) {
      help.emplace_back(std::stoi(m[1]), m[2]);
    } else if (std::regex_match(line, m, more) && !help.empty()) {
      help.back().second += " " + m[1].str();
    }
  }
  for (std::size_t i = 1; i < help.size(); ++i) EXPECT_LT(help[i - 1].first, help[i].first);
  std::sort(manual.begin(), manual.end());
  EXPECT_EQ(help, manual);
}

}  // namespace
