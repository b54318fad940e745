// The public rules for file names between a container and this system.
#include <gtest/gtest.h>
#include <quarnel/file_names.h>
#include <quarnel/quarnel.h>
#include <quarnel/unfinished_outputs.h>

#include <string>

#include "file_fixtures.h"
#include "platform/temporary_name.h"

namespace {

#ifndef _WIN32
// A system whose names are UTF-8.
TEST(FileNames, LocalAndRestoredFormsOfStoredNames) {
  struct Case {
    const char* what;
    std::string stored;
    std::string local;
    std::string restored;  // beside "/box/c.qrn"
    bool round_trip;       // stored_file_name gives the stored bytes back
  };
  const Case cases[] = {
      {"ASCII", "report.txt", "report.txt", "/box/report.txt", true},
      {"Windows-1252",
       "gr\xFC\xDF"
       "e.txt",
       "gr\xC3\xBC\xC3\x9F"
       "e.txt",
       "/box/gr\xC3\xBC\xC3\x9F"
       "e.txt",
       true},
      {"Windows-1252 0x80-0x9F", "\x80\x93\x9F", "\xE2\x82\xAC\xE2\x80\x9C\xC5\xB8",
       "/box/\xE2\x82\xAC\xE2\x80\x9C\xC5\xB8", true},
      {"UTF-8", "caf\xC3\xA9 \xE6\x97\xA5.txt", "caf\xC3\xA9 \xE6\x97\xA5.txt",
       "/box/caf\xC3\xA9 \xE6\x97\xA5.txt", true},
      {"invalid UTF-8", "\xC3(", "\xC3\x83(", "/box/\xC3\x83(", true},
      // An overlong "/" is no separator: it reads as two Windows-1252 characters.
      {"overlong UTF-8",
       "a\xC0\xAF"
       "b",
       "a\xC3\x80\xC2\xAF"
       "b",
       "/box/a\xC3\x80\xC2\xAF"
       "b",
       true},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", "/box/\xC3\xAD\xC2\xA0\xE2\x82\xAC",
       true},
      // A byte that Windows-1252 leaves unassigned reads as the control
      // character of its number, which has no Windows-1252 byte to go back to.
      {"unassigned Windows-1252", "a\x81", "a\xC2\x81", "/box/a\xC2\x81", false},
      {"POSIX folders", "/home/m\xFC/x.txt", "/home/m\xC3\xBC/x.txt", "/box/x.txt", true},
      {"Windows folders", "C:\\data\\..\\r\xE9.txt", "C:\\data\\..\\r\xC3\xA9.txt", "/box/r\xC3\xA9.txt",
       true},
      {"climbing out", "../../etc/passwd", "../../etc/passwd", "/box/passwd", true},
      {"folder only", "dir/", "dir/", "", true},
      {"empty", "", "", "", true},
      {"dot", ".", ".", "", true},
      {"dot dot", "..", "..", "", true},
      {"dot dot after a folder", "a\\..", "a\\..", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string local = quarnel::local_file_name(c.stored);
    EXPECT_EQ(local, c.local);
    EXPECT_EQ(local.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement character";
    EXPECT_EQ(quarnel::restored_file_name("/box/c.qrn", c.stored), c.restored);
    if (c.round_trip) {
      EXPECT_EQ(quarnel::stored_file_name(local), c.stored);
    }
  }
  // A container in the current folder restores under a bare name.
  EXPECT_EQ(quarnel::restored_file_name("c.qrn", "/tmp/x.txt"), "x.txt");
  // Two stored names that differ only in a non-ASCII byte stay two names.
  EXPECT_NE(quarnel::local_file_name("caf\xE8.txt"), quarnel::local_file_name("caf\xE9.txt"));
}
#endif

// DecryptFile with no output name restores under restored_file_name.
TEST(FileNames, DecryptFileRestoresUnderTheRestoredName) {
  TempDir dir;
  for (const std::string& name : {std::string("elsewhere/plain.txt"), std::string("gr\xC3\xBC\xC3\x9F"
                                                                                  "e.txt")}) {
    SCOPED_TRACE(name);
    TQuarnel cipher;
    cipher.Key("secret");
    std::vector<std::uint8_t> container;
    const char data[] = "some bytes";
    ASSERT_EQ(cipher.EncryptBytes(data, sizeof data, container, name, 0, 0.0), 0);
    const std::string path = dir.path("c.qrn");
    write_file(path, container);
    const std::string stored = cipher.OriginalFileName(path);
    EXPECT_EQ(stored, quarnel::stored_file_name(name));
    const std::string expected = quarnel::restored_file_name(path, stored);
    ASSERT_EQ(cipher.DecryptFile(path, ""), 0);
    EXPECT_EQ(cipher.OutputFileName(), expected);
    EXPECT_EQ(read_file(expected), Bytes(data, data + sizeof data));
  }
}

#ifndef _WIN32
// RecordNamesInUtf8 keeps a UTF-8 name that has a Windows-1252 form in
// UTF-8, in every form of encryption, and records other names as before.
TEST(FileNames, NamesRecordedInUtf8WhenAsked) {
  TempDir dir;
  write_file(dir.path("in"), text_bytes("x"));
  const std::string cafe = "caf\xC3\xA9", latin = "caf\xE9";
  struct Case {
    std::string name;
    bool in_utf8;
    std::string recorded;
  };
  const Case cases[] = {
      {cafe, false, latin}, {cafe, true, cafe}, {latin, true, latin}, {"plain", true, "plain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.in_utf8 ? " in UTF-8" : ""));
    TQuarnel cipher;
    cipher.Key("secret");
    cipher.RecordNamesInUtf8(c.in_utf8);
    EXPECT_EQ(cipher.RecordNamesInUtf8(), c.in_utf8);
    std::vector<std::uint8_t> container;
    ASSERT_EQ(cipher.EncryptBytes("x", 1, container, c.name, 0, 0.0), 0);
    write_file(dir.path("bytes.qrn"), container);
    EXPECT_EQ(cipher.OriginalFileName(dir.path("bytes.qrn")), c.recorded);
    ASSERT_EQ(cipher.EncryptFile(dir.path("in"), dir.path("file.qrn"), c.name), 0);
    EXPECT_EQ(cipher.OriginalFileName(dir.path("file.qrn")), c.recorded);
  }
}
#endif

// The names an output has while it is written are told from others.
TEST(FileNames, UnfinishedOutputNames) {
  for (std::uint64_t process = 1; process < 200; process += 37) {
    const std::string made = quarnel::platform::temporary_name("folder/", process);
    SCOPED_TRACE(made);
    EXPECT_TRUE(quarnel::is_unfinished_output_name(made.substr(std::string("folder/").size())));
    EXPECT_FALSE(quarnel::is_unfinished_output_name(made));
  }
  struct Case {
    const char* name;
    bool unfinished;
  };
  const Case cases[] = {
      {".quarnel-k3x9q2.tmp", true},
      {".quarnel-000000.tmp", true},
      {".quarnel-k3x9q.tmp", false},
      {".quarnel-k3x9q22.tmp", false},
      {".quarnel-K3X9Q2.tmp", false},
      {".quarnel-k3x-q2.tmp", false},
      {"quarnel-k3x9q2.tmp", false},
      {".quarnel-k3x9q2.tmp.qrn", false},
      {"a.quarnel-k3x9q2.tmp", false},
      {".quarnel-k3x9q2.TMP", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(quarnel::is_unfinished_output_name(c.name), c.unfinished) << c.name;
}

}  // namespace
