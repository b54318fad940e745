// Every shell example of README.md and of the manual page's EXAMPLES, run
// as it stands, line by line, in a folder that holds the files the examples
// name, with the tool first on PATH and the key in QUARNEL_KEY (the
// terminal the examples would ask is not there). Each line must end with
// status 0, or with the status its comment names ("# exit status 13"),
// and what the examples restore must equal what they encrypted. README's
// build and install lines (./run, c++) are not run here: they are what the
// checks themselves run.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "file_fixtures.h"
#include "tool_runs.h"

namespace {

constexpr const char* kKey = "the key of the examples";

// The lines of README.md's ```sh blocks, but for the project's own build.
std::vector<std::string> readme_examples(const std::string& readme) {
  std::vector<std::string> lines, block;
  bool in_sh = false, build = false;
  std::istringstream in(readme);
  for (std::string line; std::getline(in, line);) {
    if (!in_sh && line == "```sh") {
      in_sh = true;
      block.clear();
      build = false;
    } else if (in_sh && line == "```") {
      in_sh = false;
      if (!build) lines.insert(lines.end(), block.begin(), block.end());
    } else if (in_sh) {
      build = build || line.rfind("./run", 0) == 0 || line.rfind("c++", 0) == 0;
      block.push_back(line);
    }
  }
  return lines;
}

// The "$ " lines of the manual page's EXAMPLES, with roff's "\-" as "-".
std::vector<std::string> manual_examples(const std::string& page) {
  std::vector<std::string> lines;
  bool in_examples = false;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) in_examples = line == ".SH EXAMPLES";
    if (!in_examples || line.rfind("$ ", 0) != 0) continue;
    line = std::regex_replace(line.substr(2), std::regex(R"(\\-)"), "-");
    lines.push_back(line);
  }
  return lines;
}

int expected_status(const std::string& line) {
  std::smatch m;
  return std::regex_search(line, m, std::regex(R"(# exit status (\d+))")) ? std::stoi(m[1]) : 0;
}

// The files the examples start from.
void lay_out_fixtures(const TempDir& dir) {
  write_file(dir.path("notes.txt"), text_bytes("notes to keep\n"));
  write_file(dir.path("keyfile"), text_bytes(std::string(kKey) + "\n"));
  write_file(dir.path("backup.tar"), pattern251(30'000));
  write_file(dir.path("big.bin"), pattern251(100'000));
  std::filesystem::create_directories(dir.path("photos/2024/summer"));
  write_file(dir.path("photos/2024/summer/beach.jpg"), pattern251(40'000));
  write_file(dir.path("photos/2024/list.txt"), text_bytes("beach\n"));
  write_file(dir.path("photos/cover.png"), pattern251(9'000));
}

void run_examples(const TempDir& dir, const std::vector<std::string>& lines) {
  const std::string tool_folder = std::filesystem::path(QUARNEL_CLI).parent_path().string();
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const std::string cmd = "cd " + shell_quoted(dir.path()) + " && HOME=" + shell_quoted(dir.path()) +
                            " QUARNEL_KEY=" + shell_quoted(kKey) + " PATH=" + shell_quoted(tool_folder) +
                            ":\"$PATH\" sh -c " + shell_quoted(line) + " >/dev/null 2>" +
                            shell_quoted(dir.path(".stderr")) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, expected_status(line)) << slurp(dir.path(".stderr"));
  }
  std::filesystem::remove(dir.path(".stderr"));
}

void expect_same_tree(const TempDir& dir, const std::string& copy, const std::string& original) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path(original))) {
    const std::string rel = e.path().lexically_relative(dir.path(original)).generic_string();
    names.push_back(rel);
    const std::string there = dir.path(copy + "/" + rel);
    if (!e.is_regular_file()) continue;
    EXPECT_EQ(read_file(there), read_file(e.path().string())) << there;
    EXPECT_EQ(std::filesystem::last_write_time(there), e.last_write_time()) << there << ": its time";
  }
  std::size_t copied = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(dir.path(copy));
       it != std::filesystem::recursive_directory_iterator(); ++it)
    ++copied;
  EXPECT_EQ(copied, names.size()) << copy << " holds what " << original << " holds, and no more";
}

}  // namespace

TEST(DocumentedExamples, ReadmeRunsAsWritten) {
  const auto lines = readme_examples(slurp(std::string(QUARNEL_SOURCE_DIR) + "/README.md"));
  ASSERT_GE(lines.size(), 7u);
  TempDir dir;
  lay_out_fixtures(dir);
  run_examples(dir, lines);
  EXPECT_EQ(read_file(dir.path("restored.txt")), read_file(dir.path("notes.txt")));
  expect_same_tree(dir, "photos-back", "photos");
  EXPECT_EQ(read_file(dir.path("back/notes.txt")), read_file(dir.path("notes.txt")));
  // Encrypted and restored in place, each input removed behind its output.
  EXPECT_EQ(read_file(dir.path("draft.txt")), read_file(dir.path("notes.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.path("draft.txt.qrn")));
}

TEST(DocumentedExamples, ManualPageRunsAsWritten) {
  const auto lines = manual_examples(slurp(std::string(QUARNEL_SOURCE_DIR) + "/docs/quarnel.1"));
  ASSERT_GE(lines.size(), 10u);
  TempDir dir;
  lay_out_fixtures(dir);
  run_examples(dir, lines);
  for (const char* copy : {"restored.txt", "again.txt", "restored/notes.txt", "draft.txt"})
    EXPECT_EQ(read_file(dir.path(copy)), read_file(dir.path("notes.txt"))) << copy;
  EXPECT_FALSE(std::filesystem::exists(dir.path("draft.txt.qrn")));
  EXPECT_EQ(read_file(dir.path("backup-restored.tar")), read_file(dir.path("backup.tar")));
  expect_same_tree(dir, "photos-back", "photos");
  const Bytes part = read_file(dir.path("part.bin")), big = read_file(dir.path("big.bin"));
  ASSERT_GT(part.size(), 0u);
  EXPECT_EQ(part, Bytes(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(part.size())));
}
