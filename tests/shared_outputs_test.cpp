// Files of one command whose outputs are one file: how names fold, which
// files are refused and which run, and how often a folder's file system is
// asked (through a stand-in for the probe, as this machine's file systems
// may fold nothing), and the probe itself on a real folder.
#include "cli/shared_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cli/fold_probe.h"
#include "cli/name_folding.h"
#include "file_fixtures.h"

using namespace quarnel::cli;

namespace {

constexpr NameFolding kCaseOnly{true, false};
constexpr NameFolding kNormalisationOnly{false, true};

}  // namespace

TEST(NameFolding, FoldsAsTheFileSystemsCompare) {
  struct Case {
    const char* name;
    NameFolding folding;
    const char* folded;
  };
  const Case cases[] = {
      {"ReadMe.TXT", kCaseOnly, "readme.txt"},
      {"ReadMe.TXT", kNormalisationOnly, "ReadMe.TXT"},
      {"ReadMe.TXT", kFoldsNothing, "ReadMe.TXT"},
      {"Stra\xc3\x9f"
       "e",
       kCaseOnly, "strasse"},                                 // full folding: ß is ss
      {"\xef\xac\x81le", kCaseOnly, "file"},                  // the ligature ﬁ
      {"\xc3\x89t\xc3\xa9", kCaseOnly, "\xc3\xa9t\xc3\xa9"},  // Été: é stays precomposed
      {"\xc3\x89t\xc3\xa9", kNormalisationOnly, "E\xcc\x81te\xcc\x81"},
      {"\xc3\x89t\xc3\xa9", kFoldsEverything, "e\xcc\x81te\xcc\x81"},
      {"\xc4\xb0", kFoldsEverything, "i\xcc\x87"},                             // İ
      {"\xe2\x84\xab", kFoldsEverything, "a\xcc\x8a"},                         // the Ångström sign is Å
      {"\xe1\xbe\x8a", kFoldsEverything, "\xce\xb1\xcc\x93\xcc\x80\xce\xb9"},  // ᾊ: four points, folded again
      {"a\xcc\x81\xcc\xa3", kNormalisationOnly, "a\xcc\xa3\xcc\x81"},          // marks in canonical order
      {"\xed\x95\x9c", kNormalisationOnly, "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"},  // 한 by rule
      {"Caf\xe9", kFoldsEverything, "Caf\xe9"},                                      // not UTF-8: its bytes
      {"\xed\xa0\x80X", kFoldsEverything, "\xed\xa0\x80X"},  // a surrogate is no UTF-8
      {"\xc0\xafX", kFoldsEverything, "\xc0\xafX"},          // nor an overlong form
      {"X\xe2\x82", kFoldsEverything, "X\xe2\x82"},          // nor a sequence cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(folded_name(c.name, c.folding), c.folded);
  }
}

namespace {

// The plan's files, each with the output it would write.
std::vector<FileJob> jobs_writing(const std::vector<std::string>& outputs) {
  std::vector<FileJob> jobs;
  for (const std::string& out : outputs) {
    FileJob j;
    j.input = "in/" + std::to_string(jobs.size());
    j.shown = out;
    jobs.push_back(j);
  }
  return jobs;
}

// A stand-in for the probe that answers `folding` and counts what it was asked.
struct FakeProbe {
  std::optional<NameFolding> folding;
  std::map<std::string, int> asked;
  FoldingProbe probe() {
    return [this](const std::string& folder) {
      ++asked[std::filesystem::weakly_canonical(folder).generic_string()];
      return folding;
    };
  }
};

// Each refused file and the first file it names, in the files' order; its
// line names both.
std::vector<std::pair<std::size_t, std::size_t>> refused(const std::vector<FileJob>& jobs,
                                                         const SharedOutputs& found) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const SharedOutput& s : found.refused) {
    const std::string line = shared_output_line(jobs, s);
    EXPECT_EQ(line.rfind("\"" + jobs[s.later].input + "\": not done: ", 0), 0u) << line;
    EXPECT_NE(line.find("\"" + jobs[s.first].input + "\", which comes first"), std::string::npos) << line;
    out.emplace_back(s.later, s.first);
  }
  return out;
}

}  // namespace

TEST(SharedOutputs, LaterFilesOfOneOutputAreRefusedNamingTheFirst) {
  TempDir dir;
  std::filesystem::create_directories(dir.path("out"));
  const std::string out = dir.path("out/");
  const std::string utf8_nfc = out + "caf\xc3\xa9.qrn", utf8_nfd = out + "cafe\xcc\x81.qrn";
  using Refused = std::vector<std::pair<std::size_t, std::size_t>>;
  struct Case {
    const char* what;
    std::vector<std::string> outputs;
    std::optional<NameFolding> folding;
    Refused expected;
  };
  const std::vector<Case> cases = {
      {"one name twice", {out + "a.qrn", out + "b.qrn", out + "a.qrn"}, kFoldsNothing, {{2, 0}}},
      {"one folder under two names", {out + "a.qrn", out + "../out/a.qrn"}, kFoldsNothing, {{1, 0}}},
      {"case, where it folds",
       {out + "README.txt.qrn", out + "ReadMe.txt.qrn", out + "x.qrn", out + "readme.txt.qrn"},
       kCaseOnly,
       {{1, 0}, {3, 0}}},
      {"case, where it does not", {out + "README.txt.qrn", out + "readme.txt.qrn"}, kNormalisationOnly, {}},
      {"normalisation, where it folds", {utf8_nfc, utf8_nfd}, kNormalisationOnly, {{1, 0}}},
      {"normalisation, where only case folds", {utf8_nfc, utf8_nfd}, kCaseOnly, {}},
      {"a folder that cannot be asked",
       {out + "README.txt.qrn", out + "readme.txt.qrn"},
       std::nullopt,
       {{1, 0}}},
      {"two folders", {dir.path("a.qrn"), out + "a.qrn", out + "A.qrn"}, kCaseOnly, {{2, 1}}},
      {"folders still to be made fold too",
       {out + "new/Sub/f.qrn", out + "new/sub/f.qrn", out + "new/sub/g.qrn", out + "new/SUB/F.QRN"},
       kCaseOnly,
       {{1, 0}, {3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProbe fake{c.folding, {}};
    std::vector<FileJob> jobs = jobs_writing(c.outputs);
    EXPECT_EQ(refused(jobs, find_shared_outputs(jobs, fake.probe())), c.expected);
  }
}

TEST(SharedOutputs, EachFolderIsAskedOnceAndOnlyForNamesThatMayFold) {
  TempDir dir;
  for (const char* d : {"one", "two"}) std::filesystem::create_directories(dir.path(d));
  std::vector<std::string> outputs;
  for (int i = 0; i < 50; ++i)
    for (const char* d : {"one/", "two/"}) {
      outputs.push_back(dir.path(d) + "F" + std::to_string(i) + ".qrn");
      outputs.push_back(dir.path(d) + "f" + std::to_string(i) + ".qrn");
    }
  outputs.push_back(dir.path("vault/a/B.qrn"));  // under folders not there yet: their parent is asked
  outputs.push_back(dir.path("vault/A/b.qrn"));
  FakeProbe fake{kCaseOnly, {}};
  std::vector<FileJob> jobs = jobs_writing(outputs);
  const SharedOutputs found = find_shared_outputs(jobs, fake.probe());
  EXPECT_EQ(found.folders_probed, 3u);
  const std::string root = std::filesystem::weakly_canonical(dir.path()).generic_string();
  EXPECT_EQ(fake.asked, (std::map<std::string, int>{{root, 1}, {root + "/one", 1}, {root + "/two", 1}}));
  EXPECT_EQ(refused(jobs, found).size(), 101u);

  // Names that no file system takes for one, and one name twice: nothing asked.
  FakeProbe untouched{kFoldsEverything, {}};
  jobs = jobs_writing({dir.path("one/x.qrn"), dir.path("one/y.qrn"), dir.path("one/x.qrn")});
  const SharedOutputs alike = find_shared_outputs(jobs, untouched.probe());
  EXPECT_EQ(alike.folders_probed, 0u);
  EXPECT_TRUE(untouched.asked.empty());
  EXPECT_EQ(refused(jobs, alike), (std::vector<std::pair<std::size_t, std::size_t>>{{2, 0}}));
}

TEST(SharedOutputs, OnlyFilesStillToRunCount) {
  TempDir dir;
  std::vector<FileJob> jobs = jobs_writing({dir.path("a.qrn"), dir.path("a.qrn"), dir.path("a.qrn"), ""});
  jobs[0].status = 1;  // failed already: the next one is the first
  FakeProbe fake{kFoldsNothing, {}};
  EXPECT_EQ(refused(jobs, find_shared_outputs(jobs, fake.probe())),
            (std::vector<std::pair<std::size_t, std::size_t>>{{2, 1}}));
}

// The probe on this machine's own folder: it tells what a look-up under
// another spelling finds, and leaves nothing there.
TEST(FoldProbe, TellsWhatTheFolderFoldsAndLeavesNothing) {
  TempDir dir;
  write_file(dir.path("probe-a"), text_bytes("x"));
  write_file(dir.path("probe-\xc3\xa9"), text_bytes("x"));
  std::error_code ec;
  const bool case_folded = std::filesystem::exists(dir.path("probe-A"), ec);
  const bool normalised = std::filesystem::exists(dir.path("probe-e\xcc\x81"), ec);
  std::filesystem::remove(dir.path("probe-a"));
  std::filesystem::remove(dir.path("probe-\xc3\xa9"));

  const std::optional<NameFolding> seen = probe_name_folding(dir.path());
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->case_folded, case_folded);
  EXPECT_EQ(seen->normalised, normalised);
  EXPECT_TRUE(dir.listing().empty());
  EXPECT_FALSE(probe_name_folding(dir.path("missing")).has_value()) << "nothing to probe";
}
