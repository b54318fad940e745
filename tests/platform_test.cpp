// The platform stand-ins: the day-count clock and the file services.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <cmath>

#include "file_fixtures.h"
#include "platform/clock.h"
#include "platform/file_services.h"
#include "platform/unfinished_files.h"

using namespace quarnel::platform;

TEST(Clock, DayCountsOfKnownMoments) {
  struct Case {
    CivilTime t;
    double days;
  };
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1899, 12, 31, 12, 0, 0, 0}, 1.5},
      {{1900, 3, 1, 0, 0, 0, 0}, 61.0},  // 1900 is no leap year
      {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
      {{2000, 2, 29, 18, 0, 0, 0}, 36585.75},
      {{9999, 12, 31, 23, 59, 59, 999}, 2958465.0 + 86399999.0 / 86400000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(encode_date_time(c.t), c.days);
    EXPECT_EQ(decode_date_time(c.days), c.t);
  }
  // Every millisecond of a day survives the round trip through a double.
  for (int ms = 0; ms < 86'400'000; ms += 86'399'999 / 997) {
    const CivilTime t{2026, 7, 4, ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
    ASSERT_EQ(decode_date_time(encode_date_time(t)), t) << ms;
  }
  for (double bad : {-1.0, 2958466.0, std::nan(""), HUGE_VAL, -HUGE_VAL})
    EXPECT_FALSE(decode_date_time(bad)) << bad;
}

TEST(Clock, OverrideHoldsForItsScopeAndNests) {
  const FixedClock a(100.25), b(200.5);
  {
    ClockOverride outer(a);
    EXPECT_EQ(Now(), 100.25);
    {
      ClockOverride inner(b);
      EXPECT_EQ(Now(), 200.5);
    }
    EXPECT_EQ(Now(), 100.25);
  }
  // Back to the system clock: local time, so within a day and a bit of UTC.
  const double utc_days =
      25569.0 +
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() / 86400.0;
  EXPECT_NEAR(Now(), utc_days, 1.1);
  const double ms = Now() * 86'400'000.0;
  EXPECT_NEAR(ms, std::round(ms), 0.01) << "whole milliseconds";
}

TEST(FileServices, AttributesMapping) {
  TempDir dir;
  write_file(dir.path("rw"), {1});
  write_file(dir.path("ro"), {1});
  set_read_only(dir.path("ro"), true);
  std::filesystem::create_directory(dir.path("d"));
#ifdef _WIN32
  // The system's own bits: read-only and folder as set, nothing mapped.
  EXPECT_EQ(attributes(dir.path("rw")) & (kAttrReadOnly | kAttrDirectory), 0);
  EXPECT_EQ(attributes(dir.path("ro")) & (kAttrReadOnly | kAttrDirectory), kAttrReadOnly);
  EXPECT_EQ(attributes(dir.path("d")) & kAttrDirectory, kAttrDirectory);
#else
  std::filesystem::create_symlink(dir.path("ro"), dir.path("link"));
  EXPECT_EQ(attributes(dir.path("rw")), kAttrNormal);
  EXPECT_EQ(attributes(dir.path("ro")), kAttrReadOnly);
  EXPECT_EQ(attributes(dir.path("link")), kAttrReadOnly) << "links are followed";
  EXPECT_EQ(attributes(dir.path("d")), kAttrDirectory);
  EXPECT_EQ(attributes("/dev/null"), kAttrDevice);
#endif
  EXPECT_EQ(attributes(dir.path("absent")), kNoSuchFile);
  EXPECT_EQ(attributes(""), kNoSuchFile);

  ASSERT_TRUE(make_read_only(dir.path("rw")));
  EXPECT_TRUE(write_protected(dir.path("rw")));
  EXPECT_EQ(attributes(dir.path("rw")) & kAttrReadOnly, kAttrReadOnly);
}

// What a restored file takes over from the stored bits: read-only on every
// platform; hidden and system on Windows; never the folder or device bits.
TEST(FileServices, RestoreAttributes) {
  TempDir dir;
  struct Case {
    std::int32_t stored;
    bool read_only, hidden;
  };
  constexpr std::int32_t kHidden = 0x02, kSystem = 0x04, kArchive = 0x20;
  const Case cases[] = {
      {kAttrNormal, false, false},
      {kAttrReadOnly, true, false},
      {kAttrReadOnly | kArchive, true, false},
      {kHidden | kArchive, false, true},
      {kHidden | kSystem | kAttrReadOnly | kAttrDirectory | kAttrDevice | 0x4000, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string file = dir.path("f" + std::to_string(n++));
    write_file(file, {1});
    ASSERT_TRUE(restore_attributes(file, c.stored));
    EXPECT_EQ(write_protected(file), c.read_only);
    const std::int32_t now = attributes(file);
    EXPECT_EQ(now & (kAttrDirectory | kAttrDevice), 0);
#ifdef _WIN32
    EXPECT_EQ((now & kHidden) != 0, c.hidden);
    EXPECT_EQ((now & kSystem) != 0, (c.stored & kSystem) != 0);
#else
    EXPECT_EQ(now, c.read_only ? kAttrReadOnly : kAttrNormal) << "no other bit has an effect";
#endif
  }
}

TEST(FileServices, ReadWriteAndTheirFailures) {
  TempDir dir;
  std::string temp;
  const FileHandle out = create_temporary(dir.path("target"), temp);
  ASSERT_NE(out, kInvalidHandle);
  EXPECT_EQ(folder_of(temp), dir.path());
  EXPECT_TRUE(write(out, "abcdef", 6));
  EXPECT_EQ(size(out), 6);
  EXPECT_TRUE(flush(out));
  EXPECT_TRUE(close(out));

  const FileHandle in = open_for_reading(temp);
  char buf[10];
  EXPECT_EQ(read(in, buf, 4), 4);
  EXPECT_EQ(read(in, buf, 10), 2) << "fewer only at the end";
  EXPECT_EQ(read(in, buf, 10), 0);
  EXPECT_TRUE(same_file(in, temp));
  EXPECT_FALSE(same_file(in, dir.path("absent")));
  close(in);
  forget_unfinished(temp);

  EXPECT_EQ(open_for_reading(dir.path("absent")), kInvalidHandle);
  EXPECT_EQ(create_temporary(dir.path("no/folder/x"), temp), kInvalidHandle);
#ifdef _WIN32
  EXPECT_EQ(open_for_reading(dir.path()), kInvalidHandle) << "a folder is no file to read";
#else
  const FileHandle folder = open_for_reading(dir.path());
  ASSERT_NE(folder, kInvalidHandle);
  EXPECT_EQ(read(folder, buf, 10), -1);
  close(folder);

  const FileHandle full = open_for_writing("/dev/full");
  EXPECT_FALSE(write(full, "x", 1));
  close(full);
#endif
}

#ifndef _WIN32
// A file that is to replace another takes its permissions; a new one gets
// the usual ones.
TEST(FileServices, TemporaryFileTakesThePermissionsOfWhatItReplaces) {
  using std::filesystem::perms;
  TempDir dir;
  const mode_t previous = ::umask(022);
  write_file(dir.path("private"), {1});
  std::filesystem::permissions(dir.path("private"), perms::owner_read | perms::owner_write);
  write_file(dir.path("shared"), {1});
  std::filesystem::permissions(dir.path("shared"), perms::owner_all | perms::group_all | perms::others_read |
                                                       perms::others_exec | perms::set_uid);
  struct Case {
    const char* target;
    perms expect;
  };
  const Case cases[] = {
      {"private", perms::owner_read | perms::owner_write},
      {"shared",
       perms::owner_all | perms::group_all | perms::others_read | perms::others_exec},  // no set-id bit
      {"new", perms::owner_read | perms::owner_write | perms::group_read | perms::others_read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string temp;
    const FileHandle h = create_temporary(dir.path(c.target), temp);
    ASSERT_NE(h, kInvalidHandle);
    close(h);
    EXPECT_EQ(std::filesystem::status(temp).permissions(), c.expect);
    remove(temp);
    forget_unfinished(temp);
  }
  ::umask(previous);
}
#endif

// An interrupt removes a temporary file from the moment it exists: it is
// noted as unfinished by its creation, not afterwards.
TEST(FileServices, TemporaryFileIsUnfinishedFromItsCreation) {
  TempDir dir;
  std::string temp;
  const FileHandle h = create_temporary(dir.path("target"), temp);
  ASSERT_NE(h, kInvalidHandle);
  close(h);
  ASSERT_TRUE(std::filesystem::exists(temp));
  remove_unfinished_files();
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(FileServices, MovesReplaceOrNot) {
  TempDir dir;
  write_file(dir.path("a"), text_bytes("a"));
  write_file(dir.path("b"), text_bytes("b"));
  write_file(dir.path("c"), text_bytes("c"));
  EXPECT_EQ(move_without_replacing(dir.path("a"), dir.path("b")), MoveResult::TargetExists);
  EXPECT_EQ(read_file(dir.path("b")), text_bytes("b"));
  EXPECT_EQ(move_without_replacing(dir.path("a"), dir.path("new")), MoveResult::Moved);
  EXPECT_EQ(read_file(dir.path("new")), text_bytes("a"));
  EXPECT_FALSE(std::filesystem::exists(dir.path("a")));
  EXPECT_TRUE(replace(dir.path("c"), dir.path("b")));
  EXPECT_EQ(read_file(dir.path("b")), text_bytes("c"));
  EXPECT_TRUE(remove(dir.path("b")));
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"new"});
}

TEST(UnfinishedFiles, RemovesWhatIsStillNoted) {
  TempDir dir;
  write_file(dir.path("noted"), {1});
  write_file(dir.path("forgotten"), {1});
  note_unfinished(dir.path("noted"));
  note_unfinished(dir.path("forgotten"));
  forget_unfinished(dir.path("forgotten"));
  remove_unfinished_files();
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"forgotten"});
  write_file(dir.path("noted"), {1});
  remove_unfinished_files();
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"forgotten", "noted"})) << "each name is removed once";
}
