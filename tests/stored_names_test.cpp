// The name a container stores, and the name a decryption restores from it:
// read without the key, never choosing a folder or following a link, and
// spelled alike on every system.
#include <gtest/gtest.h>
#include <quarnel/result.h>

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "container/restored_name.h"
#include "file_fixtures.h"
#include "platform/clock.h"

#ifdef _WIN32
// The ANSI code page, declared here alone: <windows.h> would rename the
// component's EncryptFile and DecryptFile.
extern "C" __declspec(dllimport) unsigned int __stdcall GetACP(void);
#endif

using namespace quarnel;

TEST(FileOperations, OriginalFileNameNeedsNoKey) {
  TempDir dir;
  const Bytes c = make_container(dir, pattern251(20), "the key");
  write_file(dir.path("c.qrn"), c);
  TQuarnel q;
  q.Key("some other key");
  EXPECT_EQ(q.OriginalFileName(dir.path("c.qrn")), stored_path(dir, "plain.bin"));
  EXPECT_EQ(q.EncryptionDate(), kDate);
  EXPECT_TRUE(QuarnelInspector::idle(q));

  TQuarnel fresh;
  EXPECT_EQ(fresh.OriginalFileName(dir.path("absent")), "");
  EXPECT_EQ(fresh.OriginalFileName(dir.path("plain.bin")), "");
  EXPECT_EQ(fresh.OriginalFileName(""), "");
  // A file that ends inside the name gives the part that is there; one that
  // ends inside the name length gives no name.
  const std::size_t name_at = container::kNameOffset;
  for (std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{9}}) {
    write_file(dir.path("cut.qrn"), Bytes(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(name_at + cut)));
    EXPECT_EQ(fresh.OriginalFileName(dir.path("cut.qrn")), dir.path("plain.bin").substr(0, cut)) << cut;
  }
  write_file(dir.path("cut.qrn"), Bytes(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(name_at - 2)));
  EXPECT_EQ(fresh.OriginalFileName(dir.path("cut.qrn")), "");
  write_file(dir.path("zero.qrn"), with_stored_name(c, std::string("a\0b", 3)));
  EXPECT_EQ(fresh.OriginalFileName(dir.path("zero.qrn")), "a") << "up to the first zero byte";
}

TEST(FileOperations, DecryptWithoutOutputNameUsesStoredName) {
  TempDir dir;
  const Bytes plain = pattern251(33);
  write_file(dir.path("c.qrn"), make_container(dir, plain, "key", "original.txt"));
  std::filesystem::remove(dir.path("original.txt"));
  TQuarnel q;
  q.Key("key");
  EXPECT_EQ(q.DecryptFile(dir.path("c.qrn"), ""), Ok);
  EXPECT_EQ(read_file(dir.path("original.txt")), plain);
  EXPECT_EQ(q.OutputFileName(), dir.path("original.txt"));
}

// With no output name the stored name, which is outside input, never
// chooses the path: only its last component is used, in the container's
// folder.
TEST(FileOperationFaults, StoredNameCannotChooseThePath) {
  TempDir dir;
  const Bytes plain = pattern251(50);
  const Bytes good = make_container(dir, plain);
  std::filesystem::create_directory(dir.path("box"));
  struct Case {
    const char* stored;
    const char* restored;  // in box/, or nullptr for result 2
  };
  const Case cases[] = {
      {"/etc/quarnel-test-file", "quarnel-test-file"},
      {"../../escape.txt", "escape.txt"},
      {"..\\..\\windows.txt", "windows.txt"},
      {"C:\\Users\\me\\doc.txt", "doc.txt"},
      {"plain.txt", "plain.txt"},
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"somewhere/", nullptr},
      {"a/..", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    write_file(dir.path("box/c.qrn"), with_stored_name(good, c.stored));
    TQuarnel q;
    q.Key("key");
    const std::int32_t r = q.DecryptFile(dir.path("box/c.qrn"), "");
    if (c.restored == nullptr) {
      EXPECT_EQ(r, CannotCreateOutput);
      EXPECT_EQ(TempDir::listing_of(dir.path("box")), std::vector<std::string>{"c.qrn"});
    } else {
      EXPECT_EQ(r, Ok);
      EXPECT_EQ(q.OutputFileName(), dir.path("box/") + c.restored);
      EXPECT_EQ(read_file(dir.path("box/") + c.restored), plain);
      std::filesystem::remove(dir.path("box/") + c.restored);
    }
  }
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"box", "plain.bin"})) << "nothing outside the folder";
}

#ifndef _WIN32
// The name restored from the container follows no link even while
// FollowOutputLinks keeps its default: whatever has that name is replaced as
// an entry of the folder (or, without ReplaceExisting, refused), and no
// link leads the output anywhere else.
TEST(FileOperationFaults, DerivedNameFollowsNoLink) {
  enum Target { Absent, File, LinkToFile, LinkToFifo, Dangling };
  const char* const target_names[] = {"absent", "file", "link to a file", "link to a FIFO", "dangling link"};
  for (const Target target : {Absent, File, LinkToFile, LinkToFifo, Dangling}) {
    for (const bool replace : {true, false}) {
      SCOPED_TRACE(std::string(target_names[target]) + (replace ? ", replacing" : ", not replacing"));
      TempDir dir;
      const Bytes plain = pattern251(100);
      write_file(dir.path("c.qrn"), with_stored_name(make_container(dir, plain), "/elsewhere/out.txt"));
      write_file(dir.path("other.txt"), text_bytes("other"));
      ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
      const std::string out = dir.path("out.txt");
      if (target == File) write_file(out, text_bytes("existing"));
      if (target == LinkToFile) std::filesystem::create_symlink("other.txt", out);
      if (target == LinkToFifo) std::filesystem::create_symlink("fifo", out);
      if (target == Dangling) std::filesystem::create_symlink("gone.txt", out);
      // A reader on the FIFO, so that a write into it shows and never blocks.
      const int reader = ::open(dir.path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);

      TQuarnel q;
      q.Key("key");
      ASSERT_TRUE(q.FollowOutputLinks()) << "the default, which a derived name must not use";
      q.ReplaceExisting(replace);
      const std::int32_t r = q.DecryptFile(dir.path("c.qrn"), "");
      char got[16];
      const ssize_t in_fifo = ::read(reader, got, sizeof got);
      ::close(reader);

      EXPECT_LE(in_fifo, 0) << "nothing is written into the FIFO";
      EXPECT_EQ(read_file(dir.path("other.txt")), text_bytes("other")) << "a linked file is untouched";
      EXPECT_FALSE(std::filesystem::exists(dir.path("gone.txt"))) << "a dangling link's target is not made";
      EXPECT_TRUE(std::filesystem::is_fifo(dir.path("fifo")));
      if (replace || target == Absent) {
        EXPECT_EQ(r, Ok);
        EXPECT_EQ(q.OutputFileName(), out);
        // Read only when it is no link: a link to the FIFO would block here.
        const bool link = std::filesystem::is_symlink(out);
        EXPECT_FALSE(link);
        if (!link) {
          EXPECT_EQ(read_file(out), plain);
        }
      } else {
        EXPECT_EQ(r, OutputExists);
        EXPECT_EQ(q.OutputFileName(), "");
        EXPECT_EQ(std::filesystem::is_symlink(out), target != File);
        if (target == File) {
          EXPECT_EQ(read_file(out), text_bytes("existing"));
        }
      }
    }
  }
}
#endif

// Names between systems: a POSIX writer stores what Windows-1252 can spell
// in Windows-1252, and every reader restores a name under its own spelling
// of the same characters, whichever of the two encodings the container holds.
TEST(StoredNames, RestoreUnderTheSameCharacters) {
#ifdef _WIN32
  if (::GetACP() != 1252) GTEST_SKIP() << "the Windows case needs the Windows-1252 code page";
  const std::string cafe = "caf\xE9.txt";  // this system's own spelling
#else
  const std::string cafe = "caf\xC3\xA9.txt";
#endif
  TempDir dir;
  const Bytes plain = pattern251(300);
  write_file(dir.path(cafe), plain);
  TQuarnel q;
  q.Key("key");
  ASSERT_EQ(q.EncryptFile(dir.path(cafe), dir.path("c.qrn")), Ok);
  const std::string stored = q.OriginalFileName(dir.path("c.qrn"));
  EXPECT_EQ(stored.substr(stored.size() - 8), "caf\xE9.txt") << "Windows-1252 in the container";
  const Bytes made = read_file(dir.path("c.qrn"));

  // The container just made, one from an old Windows program (Windows-1252)
  // and one from an earlier POSIX writer (UTF-8).
  for (const char* name : {"", "caf\xE9.txt", "caf\xC3\xA9.txt"}) {
    SCOPED_TRACE(name);
    write_file(dir.path("c.qrn"), *name ? with_stored_name(made, name) : made);
    std::filesystem::remove(dir.path(cafe));
    ASSERT_EQ(q.DecryptFile(dir.path("c.qrn"), ""), Ok);
    EXPECT_EQ(q.OutputFileName(), dir.path(cafe));
    EXPECT_EQ(read_file(dir.path(cafe)), plain);
  }
  EXPECT_EQ(dir.listing().size(), 2u) << "the container and the one restored file";
}

#ifndef _WIN32
TEST(StoredNames, EncodingRule) {
  struct Case {
    const char* name;    // as the system spells it (UTF-8, or stray bytes)
    const char* stored;  // in the container
    const char* restored;
  };
  const Case cases[] = {
      {"report.txt", "report.txt", "report.txt"},
      {"/home/m\xC3\xBCller/caf\xC3\xA9.txt", "/home/m\xFCller/caf\xE9.txt",
       "/home/m\xC3\xBCller/caf\xC3\xA9.txt"},
      // Euro sign, curly quotes and the other characters of 0x80 to 0x9F.
      {"\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\xBD\xC5\xB8", "\x80 \x93q\x94 \x8E\x9F",
       "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC5\xBD\xC5\xB8"},
      // One character outside Windows-1252 keeps the whole name in UTF-8.
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt",
       "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt"},
      // Windows-1252 bytes that would read as UTF-8 of other characters
      // (the name "Ã©" in Windows-1252 is C3 A9, which reads as UTF-8 for "é")
      // character) keep the name in UTF-8, so that it restores as it was.
      {"\xC3\x83\xC2\xA9.txt", "\xC3\x83\xC2\xA9.txt", "\xC3\x83\xC2\xA9.txt"},
      // A control character of 0x80 to 0x9F has no Windows-1252 byte.
      {"a\xC2\x81", "a\xC2\x81", "a\xC2\x81"},
      // Bytes that are no UTF-8 are stored as they stand, read as Windows-1252.
      {"caf\xE9", "caf\xE9", "caf\xC3\xA9"},
      {"\xC3(", "\xC3(", "\xC3\x83("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(container::stored_form(c.name), c.stored);
    EXPECT_EQ(container::local_form(c.stored), c.restored);
  }
  // Stored bytes that no writer of this rule makes: the unassigned
  // Windows-1252 bytes, and forms that are no UTF-8 (overlong, surrogate,
  // cut short), are read as Windows-1252.
  EXPECT_EQ(container::local_form("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80"})
    EXPECT_FALSE(container::is_utf8(bad)) << bad;
  for (const char* good : {"", "a", "\xC2\x80", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"})
    EXPECT_TRUE(container::is_utf8(good)) << good;
}
#endif
