// Containers over byte streams: the memory and stream forms against the
// file forms on the same inputs, input of unknown length, and what each
// form leaves when the data is damaged or the source does not hold what
// it was said to.
#include <gtest/gtest.h>
#include <quarnel/byte_stream.h>
#include <quarnel/result.h>
#include <quarnel/system.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "file_fixtures.h"
#include "platform/clock.h"
#include "platform/file_services.h"

using namespace quarnel;

namespace {

// A source that does not know its size, as a pipe.
class PipeSource : public ByteSource {
 public:
  explicit PipeSource(const Bytes& b) : bytes_(b) {}
  std::int32_t Read(void* area, std::int32_t count) override {
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), bytes_.size() - at_);
    if (n > 0) std::memcpy(area, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::int32_t>(n);
  }

 private:
  const Bytes& bytes_;
  std::size_t at_ = 0;
};

// A read that reports a count it did not give: read number `at` reports
// `count`, or, when `count` is positive, that many bytes more than it was
// asked for.
struct Lie {
  int at = -1;
  std::int32_t count = 0;
};

// Bytes handed out a few at a time, as read(2) on a pipe or a socket does:
// at most `step` bytes per read, less every other time.
class TrickleSource : public ByteSource {
 public:
  TrickleSource(const Bytes& b, std::int32_t step, std::int64_t known_size = -1, Lie lie = {})
      : bytes_(b), step_(step), size_(known_size), lie_(lie) {}
  std::int32_t Read(void* area, std::int32_t count) override {
    ++reads_;
    const std::int32_t most = reads_ % 2 == 0 ? step_ : std::max(1, step_ / 3);
    const std::size_t n = std::min(
        {static_cast<std::size_t>(std::max(count, 0)), bytes_.size() - at_, static_cast<std::size_t>(most)});
    if (n > 0) std::memcpy(area, bytes_.data() + at_, n);
    at_ += n;
    if (reads_ == lie_.at) return lie_.count > 0 ? count + lie_.count : lie_.count;
    return static_cast<std::int32_t>(n);
  }
  std::int64_t Size() const override { return size_ < 0 ? -1 : size_ - static_cast<std::int64_t>(at_); }

 private:
  const Bytes& bytes_;
  std::int32_t step_;
  std::int64_t size_;
  Lie lie_;
  std::size_t at_ = 0;
  int reads_ = 0;
};

// An application's own random-access store, read at offsets: it counts the
// reads ahead of Position(), which only the parts read beside the cipher
// are, and gives short counts too.
class StoreSource : public PositionedSource {
 public:
  explicit StoreSource(const Bytes& b) : bytes_(b) {}
  std::int32_t ReadAt(void* area, std::int32_t count, std::int64_t offset) const override {
    if (offset != Position()) reads_ahead_.fetch_add(1);
    const auto at = static_cast<std::size_t>(offset);
    if (at > bytes_.size()) return 0;
    // Never more than 100,000 bytes at once: the reader asks again.
    const std::size_t n =
        std::min({static_cast<std::size_t>(std::max(count, 0)), bytes_.size() - at, std::size_t{100'000}});
    std::memcpy(area, bytes_.data() + at, n);
    return static_cast<std::int32_t>(n);
  }
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()) - Position(); }
  int reads_ahead() const { return reads_ahead_.load(); }

 private:
  const Bytes& bytes_;
  mutable std::atomic<int> reads_ahead_{0};
};

bool same_fields(const QuarnelInspector::FileFields& a, const QuarnelInspector::FileFields& b) {
  return a.cbc_mode == b.cbc_mode && a.buffer_size == b.buffer_size && a.plain_size == b.plain_size &&
         a.encrypted_size == b.encrypted_size && a.attrs == b.attrs && a.bytes_in == b.bytes_in &&
         a.bytes_out == b.bytes_out && a.date == b.date && a.crc_plain == b.crc_plain &&
         a.crc_encrypted == b.crc_encrypted && std::memcmp(&a.chain, &b.chain, sizeof a.chain) == 0;
}

}  // namespace

// Empty, one byte, one whole chunk, a chunk and a byte, and several chunks
// with a short last one, in both modes: the memory form gives the file
// form's container, both read back alike, with the same fields changed.
TEST(Streams, MemoryFormMatchesTheFileForm) {
  constexpr std::int32_t B = 1024;
  TempDir dir;
  const std::string plain_path = dir.path("plain.bin");
  for (bool cbc : {true, false}) {
    for (std::size_t n :
         {std::size_t{0}, std::size_t{1}, std::size_t{B}, std::size_t{B + 1}, std::size_t{5 * B + 77}}) {
      SCOPED_TRACE(std::to_string(n) + (cbc ? " chained" : " plain"));
      Rng rng(static_cast<unsigned>(n) + cbc);
      const Bytes plain = random_bytes(rng, n);
      write_file(plain_path, plain);
      TQuarnel f, m;
      for (TQuarnel* q : {&f, &m}) {
        q->Key("streams");
        q->CBCMode(cbc);
        q->BufferSize(B);
      }
      {
        platform::FixedClock at(kDate);
        platform::ClockOverride fixed(at);
        ASSERT_EQ(f.EncryptFile(plain_path, dir.path("c.qrn")), Ok);
      }
      Bytes container;
      ASSERT_EQ(m.EncryptBytes(plain.data(), plain.size(), container, plain_path,
                               platform::attributes(plain_path), kDate),
                Ok);
      EXPECT_EQ(container, read_file(dir.path("c.qrn")));
      EXPECT_TRUE(same_fields(QuarnelInspector::file_fields(f), QuarnelInspector::file_fields(m)));

      ASSERT_EQ(f.DecryptFile(dir.path("c.qrn"), dir.path("back")), Ok);
      Bytes back;
      ASSERT_EQ(m.DecryptBytes(container.data(), container.size(), back), Ok);
      EXPECT_EQ(back, plain);
      EXPECT_EQ(read_file(dir.path("back")), plain);
      EXPECT_TRUE(same_fields(QuarnelInspector::file_fields(f), QuarnelInspector::file_fields(m)));
      EXPECT_EQ(m.StoredName(), quarnel::stored_file_name(plain_path));
      EXPECT_TRUE(QuarnelInspector::idle(f) && QuarnelInspector::idle(m));
      std::filesystem::remove(dir.path("back"));
    }
  }
}

// A source of unknown length is spooled and gives the container of the
// same bytes given with their size; a container read from such a source
// counts the bytes it read as its size.
TEST(Streams, InputOfUnknownLengthIsSpooled) {
  for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{70'000}}) {
    SCOPED_TRACE(n);
    const Bytes plain = pattern251(n);
    TQuarnel q;
    Bytes known;
    ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), known, "piped", platform::kAttrNormal, kDate), Ok);
    Bytes spooled;
    PipeSource pipe(plain);
    MemorySink sink(spooled);
    ASSERT_EQ(q.EncryptStream(pipe, sink, "piped", -1, platform::kAttrNormal, kDate), Ok);
    EXPECT_EQ(spooled, known);
    EXPECT_EQ(q.PlainFileSize(), static_cast<std::int32_t>(n));

    Bytes back;
    PipeSource container(spooled);
    MemorySink out(back);
    EXPECT_EQ(q.DecryptStream(container, out), Ok);
    EXPECT_EQ(back, plain);
    EXPECT_EQ(q.EncryptedFileSize(), static_cast<std::int32_t>(spooled.size()));
  }
}

// A stream that cannot be spooled gives 2, as an output that cannot be
// created does, and SpoolFailed with the system's reason tells the two
// apart; the next operation clears it.
TEST(Streams, SpoolFailureIsToldFromAnOutputFailure) {
#ifdef _WIN32
  GTEST_SKIP() << "the spool's folder is chosen through TMPDIR on POSIX";
#else
  TempDir dir;
  const char* was = std::getenv("TMPDIR");
  const std::optional<std::string> saved = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
  const std::string missing = dir.path("no folder");
  ::setenv("TMPDIR", missing.c_str(), 1);
  EXPECT_EQ(quarnel::spool_folder(), missing);
  const Bytes plain = pattern251(5000);
  TQuarnel q;
  Bytes container;
  MemorySink sink(container);
  PipeSource pipe(plain);
  EXPECT_EQ(q.EncryptStream(pipe, sink, "p", -1, 0, kDate), CannotCreateOutput);
  EXPECT_TRUE(q.SpoolFailed());
  EXPECT_EQ(q.SystemError(), ENOENT);
  EXPECT_TRUE(container.empty());
  PipeSource to_file(plain);
  EXPECT_EQ(q.EncryptStreamToFile(to_file, "p", -1, 0, kDate, dir.path("c.qrn")), CannotCreateOutput);
  EXPECT_TRUE(q.SpoolFailed());
  EXPECT_EQ(dir.listing(), std::vector<std::string>{});
  if (saved) {
    ::setenv("TMPDIR", saved->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }

  PipeSource to_missing(plain);
  EXPECT_EQ(q.EncryptStreamToFile(to_missing, "p", -1, 0, kDate, dir.path("none/c.qrn")), CannotCreateOutput);
  EXPECT_FALSE(q.SpoolFailed());
  EXPECT_EQ(q.SystemError(), ENOENT);
  PipeSource spooled(plain);
  EXPECT_EQ(q.EncryptStream(spooled, sink, "p", -1, 0, kDate), Ok);
  EXPECT_FALSE(q.SpoolFailed());
#endif
}

// A size that is not what the source holds gives 1, and the memory form
// keeps no container.
TEST(Streams, SourceThatDoesNotHoldTheGivenSizeFails) {
  const Bytes plain = pattern251(5000);
  for (std::int64_t said : {std::int64_t{4999}, std::int64_t{5001}}) {
    SCOPED_TRACE(said);
    TQuarnel q;
    q.BufferSize(1024);
    MemorySource in(plain.data(), plain.size());
    Bytes container;
    MemorySink sink(container);
    EXPECT_EQ(q.EncryptStream(in, sink, "x", said, 0, kDate), CannotOpenInput);
    EXPECT_TRUE(QuarnelInspector::idle(q));
  }
  TQuarnel q;
  Bytes container = {1, 2, 3};
  const std::string long_name(257, 'n');
  EXPECT_EQ(q.EncryptBytes(plain.data(), plain.size(), container, long_name, 0, kDate), NameTooLong);
  EXPECT_TRUE(container.empty());
}

// Damage is known only at the end: the stream form has written every plain
// byte by then and the memory form hands them back with the code; a
// container that breaks the format's limits keeps nothing in memory.
TEST(Streams, DamageComesWithThePlainBytes) {
  const Bytes plain = pattern251(3000);
  TQuarnel q;
  q.BufferSize(1024);
  Bytes container;
  ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), container, "d", 0, kDate), Ok);

  Bytes cipher_hit = container;
  cipher_hit[after_name(container) + 12 + 4 + 100] ^= 1;  // in the first chunk's data
  Bytes back;
  EXPECT_EQ(q.DecryptBytes(cipher_hit.data(), cipher_hit.size(), back), CipherChecksumMismatch);
  EXPECT_EQ(back.size(), plain.size());

  Bytes trailer_hit = container;
  trailer_hit[trailer_hit.size() - 8] ^= 1;  // the plain checksum
  Bytes streamed;
  MemorySource in(trailer_hit.data(), trailer_hit.size());
  MemorySink out(streamed);
  EXPECT_EQ(q.DecryptStream(in, out), PlainChecksumMismatch);
  EXPECT_EQ(streamed, plain);

  Bytes cut(container.begin(), container.end() - 20);  // inside the last record
  back = {9};
  EXPECT_EQ(q.DecryptBytes(cut.data(), cut.size(), back), RecordCutShort);
  EXPECT_TRUE(back.empty());
}

// A stream decrypted into a named file takes DecryptFile's placement:
// damaged data never replaces an existing file.
TEST(Streams, StreamIntoANamedFileKeepsThePlacement) {
  TempDir dir;
  const Bytes plain = pattern251(2000);
  TQuarnel q;
  Bytes container;
  ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), container, "named", 0, kDate), Ok);
  PipeSource good(container);
  ASSERT_EQ(q.DecryptStreamToFile(good, dir.path("out")), Ok);
  EXPECT_EQ(read_file(dir.path("out")), plain);
  EXPECT_EQ(q.OutputFileName(), dir.path("out"));

  container[container.size() - 1] ^= 1;
  PipeSource damaged(container);
  EXPECT_EQ(q.DecryptStreamToFile(damaged, dir.path("out")), CipherChecksumMismatch);
  EXPECT_EQ(read_file(dir.path("out")), plain);
  EXPECT_EQ(q.OutputFileName(), dir.path("out") + ".damaged");

  PipeSource piped(plain);
  ASSERT_EQ(q.EncryptStreamToFile(piped, "named", -1, 0, kDate, dir.path("c.qrn")), Ok);
  Bytes back;
  const Bytes written = read_file(dir.path("c.qrn"));
  EXPECT_EQ(q.DecryptBytes(written.data(), written.size(), back), Ok);
  EXPECT_EQ(back, plain);
}

// A source that gives a few bytes at a time is read to its end, in every
// form: the same container as from memory, the same plain bytes back.
TEST(Streams, ShortReadsAreAskedAgain) {
  TempDir dir;
  const Bytes plain = pattern251(300'000);
  TQuarnel q;
  q.BufferSize(4096);
  Bytes whole;
  ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), whole, "short", 0, kDate), Ok);
  for (std::int32_t step : {1, 7, 1000, 5000}) {
    SCOPED_TRACE(step);
    for (std::int64_t size : {std::int64_t{-1}, static_cast<std::int64_t>(plain.size())}) {
      TrickleSource in(plain, step, size);
      Bytes container;
      MemorySink sink(container);
      ASSERT_EQ(q.EncryptStream(in, sink, "short", size, 0, kDate), Ok) << size;
      EXPECT_EQ(container, whole);
    }
    TrickleSource to_file(plain, step);
    ASSERT_EQ(q.EncryptStreamToFile(to_file, "short", -1, 0, kDate, dir.path("c.qrn")), Ok);
    EXPECT_EQ(read_file(dir.path("c.qrn")), whole);

    TrickleSource container(whole, step);
    Bytes back;
    MemorySink out(back);
    EXPECT_EQ(q.DecryptStream(container, out), Ok);
    EXPECT_EQ(back, plain);
    EXPECT_EQ(q.EncryptedFileSize(), static_cast<std::int32_t>(whole.size()));
    TrickleSource to_named(whole, step);
    EXPECT_EQ(q.DecryptStreamToFile(to_named, dir.path("back")), Ok);
    EXPECT_EQ(read_file(dir.path("back")), plain);
  }
}

// A read that reports more bytes than it was asked for, or a count below
// -1, is a failed read: 1, no byte of it used (AddressSanitizer sees any
// over-read), no container kept, nothing written to a named output.
TEST(Streams, ReadCountsOutOfRangeAreReadFailures) {
  TempDir dir;
  const Bytes plain = pattern251(20'000);
  TQuarnel q;
  q.BufferSize(1024);
  Bytes container;
  ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), container, "c", 0, kDate), Ok);
  // The first read, one in the header, one among the records: one byte
  // more than asked for, far more, and counts below -1.
  for (const Lie lie : {Lie{1, 1}, Lie{3, 1 << 20}, Lie{5, -2}, Lie{12, 8}, Lie{12, -7}}) {
    SCOPED_TRACE(std::to_string(lie.at) + " " + std::to_string(lie.count));
    for (std::int64_t size : {std::int64_t{-1}, static_cast<std::int64_t>(plain.size())}) {
      TrickleSource in(plain, 1000, size, lie);
      Bytes out;
      MemorySink sink(out);
      EXPECT_EQ(q.EncryptStream(in, sink, "c", size, 0, kDate), CannotOpenInput);
      EXPECT_TRUE(QuarnelInspector::idle(q));
    }
    TrickleSource to_file(plain, 1000, -1, lie);
    EXPECT_EQ(q.EncryptStreamToFile(to_file, "c", -1, 0, kDate, dir.path("c.qrn")), CannotOpenInput);

    TrickleSource from(container, 1000, -1, lie);
    Bytes back;
    MemorySink out(back);
    EXPECT_EQ(q.DecryptStream(from, out), CannotOpenInput);
    TrickleSource to_named(container, 1000, -1, lie);
    EXPECT_EQ(q.DecryptStreamToFile(to_named, dir.path("back")), CannotOpenInput);
    EXPECT_EQ(dir.listing(), std::vector<std::string>{}) << "nothing is left behind";
  }
}

// An application's own positioned source takes the path a file takes: with
// threads, the records are read in parts at their offsets, and the
// container and the plain bytes are the ones a sequential read gives.
TEST(Streams, PositionedSourceIsReadAtOffsets) {
  TempDir dir;
  const Bytes plain = pattern251(6'000'000);
  TQuarnel q;
  q.ThreadCount(4);
  q.CBCMode(false);
  Bytes whole;
  ASSERT_EQ(q.EncryptBytes(plain.data(), plain.size(), whole, "store", 0, kDate), Ok);

  StoreSource in(plain);
  ASSERT_EQ(q.EncryptStreamToFile(in, "store", static_cast<std::int64_t>(plain.size()), 0, kDate,
                                  dir.path("c.qrn")),
            Ok);
  EXPECT_EQ(read_file(dir.path("c.qrn")), whole);
  EXPECT_GT(in.reads_ahead(), 0);

  StoreSource container(whole);
  ASSERT_EQ(q.DecryptStreamToFile(container, dir.path("back")), Ok);
  EXPECT_EQ(read_file(dir.path("back")), plain);
  EXPECT_GT(container.reads_ahead(), 0);
  EXPECT_EQ(q.EncryptedFileSize(), static_cast<std::int32_t>(whole.size()));
}
