// The platform stand-ins: the day-count clock and the file services.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "file_fixtures.h"
#include "platform/clock.h"
#include "platform/file_services.h"
#include "platform/large_area.h"
#include "platform/system_error.h"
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

#ifndef _WIN32
// The clock's local time is the wall time of the process's zone: far east
// and far west of UTC, at midnight, across both daylight-saving changes
// (an hour that never happens, and one that happens twice) and before 1970.
TEST(Clock, LocalTimeIsTheWallTimeOfTheZone) {
  struct Case {
    const char* zone;
    std::int64_t unix_ms;
    CivilTime local;
  };
  const Case cases[] = {
      {"UTC", -1, {1969, 12, 31, 23, 59, 59, 999}},
      {"Pacific/Kiritimati", 1709114400000, {2024, 2, 29, 0, 0, 0, 0}},      // UTC+14, midnight
      {"Pacific/Pago_Pago", 1709290799999, {2024, 2, 29, 23, 59, 59, 999}},  // UTC-11
      {"Europe/Berlin", 1711846799999, {2024, 3, 31, 1, 59, 59, 999}},       // clocks go forward...
      {"Europe/Berlin", 1711846800000, {2024, 3, 31, 3, 0, 0, 0}},           // ...past 02:00
      {"Europe/Berlin", 1729989000000, {2024, 10, 27, 2, 30, 0, 0}},         // summer time's 02:30
      {"Europe/Berlin", 1729992600000, {2024, 10, 27, 2, 30, 0, 0}},         // and winter time's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unix_ms));
    const InTimeZone zone(c.zone);
    EXPECT_EQ(decode_date_time(local_date_time(c.unix_ms)), c.local);
  }
}
#endif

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
}

// What a restored file takes over from the stored bits, as an output is
// made: created, sealed, given the bits, placed. Read-only on every
// platform (POSIX: no write bit for anyone); hidden and system on Windows;
// never the folder or device bits.
TEST(FileServices, RestoreNewFileAttributes) {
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
    NewFile out;
    ASSERT_TRUE(create_new_file(dir.path(), out));
    ASSERT_TRUE(write(out.handle, "x", 1));
    ASSERT_TRUE(seal_new_file(out, 0664));
    ASSERT_TRUE(restore_new_file_attributes(out, c.stored));
    ASSERT_EQ(place_new_file(out, file, false), PlaceResult::Placed);
    EXPECT_EQ(write_protected(file), c.read_only);
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.read_only ? 0444u : 0664u);
#endif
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

// A new output's folder keeps its name from the output's creation to its
// placement: nobody can rename it (nor put a junction in its place)
// meanwhile, so the placement names the folder the output was made in.
TEST(FileServices, NewFilesFolderKeepsItsNameUntilPlaced) {
#ifndef _WIN32
  GTEST_SKIP() << "a POSIX output is made and placed relative to its folder's descriptor";
#else
  TempDir dir;
  std::filesystem::create_directories(dir.path("out"));
  NewFile f;
  ASSERT_TRUE(create_new_file(dir.path("out/"), f));
  std::error_code ec;
  std::filesystem::rename(dir.path("out"), dir.path("moved"), ec);
  EXPECT_TRUE(ec) << "the output's folder was renamed while the output was unplaced";
  EXPECT_TRUE(seal_new_file(f, 0600));
  ASSERT_EQ(place_new_file(f, dir.path("out/target"), false), PlaceResult::Placed);
  EXPECT_TRUE(std::filesystem::exists(dir.path("out/target")));
  std::filesystem::rename(dir.path("out"), dir.path("moved"), ec);
  EXPECT_FALSE(ec) << "the folder stayed held after the placement: " << ec.message();
#endif
}

TEST(FileServices, ReadWriteAndTheirFailures) {
  TempDir dir;
  NewFile out;
  ASSERT_TRUE(create_new_file(dir.path(), out));
  EXPECT_TRUE(write(out.handle, "abcdef", 6));
  EXPECT_EQ(size(out.handle), 6);
  EXPECT_TRUE(seal_new_file(out, 0600));
  ASSERT_EQ(place_new_file(out, dir.path("target"), false), PlaceResult::Placed);
  EXPECT_EQ(out.handle, kInvalidHandle) << "placing closes the file";

  const FileHandle in = open_for_reading(dir.path("target"));
  char buf[10];
  EXPECT_EQ(read(in, buf, 4), 4);
  EXPECT_EQ(read(in, buf, 10), 2) << "fewer only at the end";
  EXPECT_EQ(read(in, buf, 10), 0);
  EXPECT_TRUE(same_file(in, dir.path("target")));
  EXPECT_FALSE(same_file(in, dir.path("absent")));
  close(in);

  EXPECT_EQ(open_for_reading(dir.path("absent")), kInvalidHandle);
  NewFile nowhere;
  EXPECT_FALSE(create_new_file(dir.path("no/folder/"), nowhere));
  EXPECT_EQ(open_for_reading(dir.path()), kInvalidHandle) << "a folder is no file to read";
#ifndef _WIN32
  EXPECT_EQ(current_system_error(), EISDIR);
  const FileHandle full = open_for_writing("/dev/full");
  EXPECT_FALSE(write(full, "x", 1));
  close(full);
#endif
}

#ifndef _WIN32
// A new file is the owner's alone while it is written, whatever the umask,
// and takes its bits only when it is sealed.
TEST(FileServices, NewFileIsOwnerOnlyUntilSealed) {
  TempDir dir;
  const mode_t previous = ::umask(0);
  NewFile f;
  ASSERT_TRUE(create_new_file(dir.path(), f));
  struct stat st;
  ASSERT_EQ(::fstat(static_cast<int>(f.handle), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(seal_new_file(f, 0640 | 04000));
  ASSERT_EQ(::fstat(static_cast<int>(f.handle), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "never a set-id bit";
  discard_new_file(f);
  ::umask(previous);
  EXPECT_EQ(dir.listing(), std::vector<std::string>{});
}

// What an output name names, with links followed and not.
TEST(FileServices, ExamineOutput) {
  TempDir dir;
  write_file(dir.path("file"), {1});
  std::filesystem::permissions(dir.path("file"), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write |
                                                     std::filesystem::perms::group_read);
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path("sub"));
  std::filesystem::create_symlink("file", dir.path("to-file"));
  std::filesystem::create_symlink("to-file", dir.path("to-to-file"));
  std::filesystem::create_symlink(dir.path("fifo"), dir.path("to-fifo"));
  std::filesystem::create_symlink("sub/none", dir.path("dangling"));
  using K = OutputTarget::Kind;
  struct Case {
    const char* name;
    bool follow;
    K kind;
    const char* place;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"absent", true, K::Absent, "absent", 0777},   {"file", true, K::File, "file", 0640},
      {"file", false, K::File, "file", 0640},        {"to-file", true, K::File, "file", 0640},
      {"to-to-file", true, K::File, "file", 0640},   {"to-file", false, K::File, "to-file", 0777},
      {"fifo", true, K::Device, "fifo", 0777},       {"fifo", false, K::File, "fifo", 0777},
      {"to-fifo", true, K::Device, "fifo", 0777},    {"to-fifo", false, K::File, "to-fifo", 0777},
      {"dangling", true, K::File, "sub/none", 0777}, {"dangling", false, K::File, "dangling", 0777},
      {"sub", true, K::Directory, "sub", 0777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.follow ? " followed" : " not followed"));
    const OutputTarget t = examine_output(dir.path(c.name), c.follow);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(std::filesystem::weakly_canonical(t.place),
              std::filesystem::weakly_canonical(dir.path(c.place)));
    EXPECT_EQ(t.bits, c.bits);
    EXPECT_EQ(output_name_taken(dir.path(c.name), c.follow), c.kind == K::File);
  }
}

#ifdef __linux__
// While it is written, a new file has no name that a killed run could leave.
TEST(FileServices, NewFileHasNoNameOnLinux) {
  TempDir dir;
  NewFile f;
  ASSERT_TRUE(create_new_file(dir.path(), f));
  EXPECT_TRUE(f.name.empty());
  EXPECT_EQ(dir.listing(), std::vector<std::string>{});
  discard_new_file(f);
}
#endif
#endif

// Placing takes the name in one step: replacing, or only if it is free.
TEST(FileServices, PlacementReplacesOrNot) {
  TempDir dir;
  auto new_file = [&](const char* content) {
    NewFile f;
    EXPECT_TRUE(create_new_file(dir.path(), f));
    EXPECT_TRUE(write(f.handle, content, 1));
    EXPECT_TRUE(seal_new_file(f, 0600));
    return f;
  };
  NewFile a = new_file("a");
  EXPECT_EQ(place_new_file(a, dir.path("b"), false), PlaceResult::Placed);
  NewFile b = new_file("b");
  EXPECT_EQ(place_new_file(b, dir.path("b"), false), PlaceResult::NameTaken);
  EXPECT_EQ(read_file(dir.path("b")), text_bytes("a"));
  EXPECT_EQ(place_new_file(b, dir.path("b"), true), PlaceResult::Placed);
  EXPECT_EQ(read_file(dir.path("b")), text_bytes("b"));
#ifndef _WIN32
  std::filesystem::create_symlink("nowhere", dir.path("link"));
  NewFile c = new_file("c");
  EXPECT_EQ(place_new_file(c, dir.path("link"), false), PlaceResult::NameTaken)
      << "a dangling link is a name";
  EXPECT_FALSE(std::filesystem::exists(dir.path("nowhere")));
  discard_new_file(c);
#endif
  NewFile d = new_file("d");
  discard_new_file(d);
#ifdef _WIN32
  const std::vector<std::string> left{"b"};
#else
  const std::vector<std::string> left{"b", "link"};
#endif
  EXPECT_EQ(dir.listing(), left);
}

TEST(UnfinishedFiles, RemovesWhatIsStillNoted) {
  TempDir dir;
  write_file(dir.path("noted"), {1});
  write_file(dir.path("forgotten"), {1});
  note_unfinished(dir.path("noted"));
  forget_unfinished(note_unfinished(dir.path("forgotten")));
  remove_unfinished_files();
  accept_unfinished_files_again();
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"forgotten"});
  write_file(dir.path("noted"), {1});
  remove_unfinished_files();
  accept_unfinished_files_again();
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"forgotten", "noted"})) << "each name is removed once";
}

// An interrupt removes a temporary that is still open, as each output that
// waits for its pass is: the process closes it only as it ends.
TEST(UnfinishedFiles, AnOpenTemporaryIsRemoved) {
  TempDir dir;
  NewFile out;
  ASSERT_TRUE(create_new_file(dir.path(), out));
  ASSERT_TRUE(write(out.handle, "x", 1));
  remove_unfinished_files();
  EXPECT_TRUE(close(out.handle));
  out.handle = kInvalidHandle;
  accept_unfinished_files_again();
  EXPECT_TRUE(dir.listing().empty()) << dir.listing().front();
  discard_new_file(out);
}

// As many names as a run's waiting outputs are remembered and removed; a
// file removed by the handler is still forgotten by whoever holds it then,
// here another thread, and its slot serves again.
TEST(UnfinishedFiles, ThousandsAreRemovedAndTheirSlotsServeAgain) {
  TempDir dir;
  constexpr int kNames = 3000;
  std::vector<int> slots;
  for (int i = 0; i < kNames; ++i) {
    const std::string name = dir.path("w" + std::to_string(i));
    write_file(name, {1});
    slots.push_back(note_unfinished(name));
    ASSERT_GE(slots.back(), 0) << i;
  }
  remove_unfinished_files();
  accept_unfinished_files_again();
  EXPECT_TRUE(dir.listing().empty());
  std::thread([&slots] {
    for (const int slot : slots) forget_unfinished(slot);
  }).join();
  for (int i = 0; i < kNames; ++i) {
    slots[static_cast<std::size_t>(i)] = note_unfinished(dir.path("again" + std::to_string(i)));
    ASSERT_GE(slots[static_cast<std::size_t>(i)], 0) << i;
  }
  for (const int slot : slots) forget_unfinished(slot);
}

// Threads that note and forget at once never see each other's names: each
// forgets exactly its own, and a name still noted is removed.
TEST(UnfinishedFiles, ThreadsNoteAndForgetAtOnce) {
  TempDir dir;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&dir, t] {
      const std::string mine = dir.path("thread-" + std::to_string(t));
      for (int i = 0; i < 2000; ++i) forget_unfinished(note_unfinished(mine));
    });
  }
  for (auto& t : threads) t.join();
  write_file(dir.path("kept"), {1});
  write_file(dir.path("thread-0"), {1});
  note_unfinished(dir.path("kept"));
  remove_unfinished_files();
  accept_unfinished_files_again();
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"thread-0"}) << "every forgotten name stayed forgotten";
}

// The first failure of an operation is its reason; the clean-up after it,
// and file work that another thread does for the operation, never change it.
TEST(SystemErrors, TheFirstFailureIsKeptPerThread) {
  TempDir dir;
  clear_system_error();
  EXPECT_EQ(open_for_reading(dir.path("absent")), kInvalidHandle);
  const std::int32_t missing = recorded_system_error();
  EXPECT_NE(missing, 0);
  record_system_error(missing + 1);
  EXPECT_EQ(recorded_system_error(), missing) << "later failures are consequences";

  std::int32_t on_thread = 0;
  std::thread([&] {
    record_system_error(missing + 2);  // a stale record of that thread
    on_thread = system_error_of([&] { open_for_reading(dir.path("gone")); });
    EXPECT_EQ(recorded_system_error(), missing + 2) << "the thread's own record stays";
  }).join();
  EXPECT_EQ(on_thread, missing);
  EXPECT_EQ(system_error_of([] {}), 0) << "a record of its own for the work";
  EXPECT_EQ(recorded_system_error(), missing);
  clear_system_error();
  EXPECT_EQ(recorded_system_error(), 0);
}

// An area moved on leaves none behind, and one assigned over gives its own
// back first, each the way it was taken: the record reader moves each of
// its areas into place, from the system or from the heap.
TEST(LargeArea, HoldsEveryByteAndMovesWithoutSharing) {
  constexpr std::size_t kSize = 9 * 1024 * 1024 + 5;  // not a whole number of pages
  LargeArea a(kSize);
  ASSERT_TRUE(a);
  std::memset(a.get(), 0xA5, kSize);
  LargeArea b(std::move(a));
  EXPECT_FALSE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(b.get()[kSize - 1], 0xA5);
  a = std::move(b);
  EXPECT_FALSE(b);
  EXPECT_EQ(a.get()[0], 0xA5);
  a = LargeArea(64, LargeArea::From::Heap);
  ASSERT_TRUE(a);
  a.get()[63] = 1;
  a.reset();
  EXPECT_FALSE(a);
  EXPECT_FALSE(LargeArea(0)) << "no bytes, no area";
}
