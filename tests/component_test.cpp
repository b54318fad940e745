#include <gtest/gtest.h>
#include <quarnel/quarnel.h>

#include <cstring>

#include "testkit/inspector.h"

TEST(Component, ConstructionDefaults) {
  TQuarnel q;
  EXPECT_EQ(q.BufferSize(), 8192);
  EXPECT_TRUE(q.CBCMode());
  EXPECT_EQ(q.Key(), QUARNEL_DEFAULT_KEY);
  EXPECT_EQ(q.ProgressBar(), nullptr);
  EXPECT_EQ(q.PlainFileSize(), 0);
  EXPECT_EQ(q.EncryptedFileSize(), 0);
  EXPECT_EQ(q.PlainCRC(), 0);
  EXPECT_EQ(q.EncryptedCRC(), 0);
  EXPECT_EQ(q.EncryptionDate(), 0.0);
  EXPECT_EQ(q.Owner(), nullptr);

  TQuarnel keyed;
  keyed.Key(QUARNEL_DEFAULT_KEY);
  EXPECT_EQ(std::memcmp(&QuarnelInspector::state(q), &QuarnelInspector::state(keyed),
                        sizeof(quarnel::cipher::CipherState)),
            0)
      << "a new component must be fully keyed with the default key";
}

TEST(Component, BufferSizeRule) {
  struct Case {
    std::int32_t requested, expected;
  };
  // A request is rounded down to a multiple of 512 and held within 1024 to 65536: 1535 becomes
  // 1024, 65535 becomes 127 * 512 = 65024. The smallest int32 is written as a subtraction because
  // 2147483648 does not fit in an int.
  const Case cases[] = {
      {-2147483647 - 1, 1024},
      {-700, 1024},
      {0, 1024},
      {1, 1024},
      {511, 1024},
      {512, 1024},
      {1023, 1024},
      {1024, 1024},
      {1535, 1024},
      {1536, 1536},
      {8192, 8192},
      {32768, 32768},
      {65535, 65024},
      {65536, 65536},
      {65537, 65536},
      {100000, 65536},
      {1000000, 65536},
      {2147483647, 65536},
  };
  for (const Case& c : cases) {
    TQuarnel q;
    q.BufferSize(c.requested);
    EXPECT_EQ(q.BufferSize(), c.expected) << c.requested;
  }
}

// Writing CBCMode or ProgressBar only stores the value: no new chain, no reset.
TEST(Component, PlainPropertyWritesHaveNoOtherEffect) {
  // Declared before q, so it outlives the component that keeps a pointer to it.
  struct Sink : TProgressBar {
    void Position(std::int32_t) override {}
  } sink;
  TQuarnel q;
  std::vector<std::uint8_t> data(16, 1);
  // Two blocks in the default chained mode move the chaining value, so a setter that restarted the
  // chain would show.
  q.EncryptBlock(data.data(), 16);
  const auto chain = QuarnelInspector::chain(q);
  const std::int32_t pc = q.PlainCRC(), ec = q.EncryptedCRC();
  q.CBCMode(false);
  q.ProgressBar(&sink);
  EXPECT_EQ(QuarnelInspector::chain(q), chain);
  EXPECT_EQ(q.PlainCRC(), pc);
  EXPECT_EQ(q.EncryptedCRC(), ec);
  EXPECT_EQ(q.ProgressBar(), &sink);
  EXPECT_FALSE(q.CBCMode());
}

TEST(Component, OwnerDestroysWhatItOwns) {
  struct Probe : TComponent {
    Probe(TComponent* owner, int& deaths) : TComponent(owner), deaths_(deaths) {}
    ~Probe() override { ++deaths_; }
    int& deaths_;
  };
  int deaths = 0;
  // The children come from new because the owner deletes them; only the early probe is deleted by
  // hand.
  auto* owner = new TComponent;
  auto* cipher = new TQuarnel(owner);
  new Probe(owner, deaths);
  auto* early = new Probe(owner, deaths);
  EXPECT_EQ(cipher->Owner(), owner);
  EXPECT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(0), cipher);

  delete early;  // destroyed first: it leaves the owner's list
  EXPECT_EQ(deaths, 1);
  // A probe still listed here would be deleted a second time along with the owner.
  EXPECT_EQ(owner->ComponentCount(), 2);

  cipher->Name("Cipher");
  cipher->Tag(42);
  EXPECT_EQ(cipher->Name(), "Cipher");
  EXPECT_EQ(cipher->Tag(), 42);

  delete owner;  // takes the cipher and the remaining probe with it
  EXPECT_EQ(deaths, 2);
}

// The public limits are the ones the component applies, so a caller that
// checks against them checks what the component does.
TEST(Component, PublicLimitsAreTheAppliedOnes) {
  TQuarnel q;
  // A whole step above the maximum is already a multiple of the step, so only the upper clamp can
  // bring it down.
  q.BufferSize(quarnel::kMaxBufferSize + quarnel::kBufferSizeStep);
  EXPECT_EQ(q.BufferSize(), quarnel::kMaxBufferSize);
  q.BufferSize(quarnel::kMinBufferSize - 1);
  EXPECT_EQ(q.BufferSize(), quarnel::kMinBufferSize);
  q.BufferSize(quarnel::kMinBufferSize + quarnel::kBufferSizeStep + 1);
  EXPECT_EQ(q.BufferSize(), quarnel::kMinBufferSize + quarnel::kBufferSizeStep);

  const std::string long_key(quarnel::kMaxKeyLength + 4, 'k');
  q.Key(long_key);
  EXPECT_EQ(q.Key(), long_key.substr(0, quarnel::kMaxKeyLength));

  q.ThreadCount(quarnel::kMaxThreadCount + 1);
  EXPECT_EQ(q.ThreadCount(), quarnel::kMaxThreadCount);

  std::vector<std::uint8_t> container;
  EXPECT_EQ(
      q.EncryptBytes("x", 1, container, std::string(quarnel::kMaxNameLength, 'n'), quarnel::AttrNormal, 0),
      quarnel::Ok);
  EXPECT_EQ(q.EncryptBytes("x", 1, container, std::string(quarnel::kMaxNameLength + 1, 'n'),
                           quarnel::AttrNormal, 0),
            quarnel::NameTooLong);
}

// The library a program runs with reports the version its header names.
TEST(Component, VersionOfTheLibrary) {
  const quarnel::Version v = quarnel::version();
  EXPECT_EQ(v, (quarnel::Version{QUARNEL_VERSION_MAJOR, QUARNEL_VERSION_MINOR, QUARNEL_VERSION_PATCH}));
  EXPECT_EQ(quarnel::version_text(),
            std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch));
}

// The wipe callers use on their key texts clears exactly the bytes named.
TEST(Component, WipeClearsOnlyTheBytesNamed) {
  unsigned char area[16];
  std::memset(area, 0xA5, sizeof area);
  quarnel::wipe(area + 3, 9);
  // Bytes 3 to 11 become 0, while the 3 bytes before and the 4 after keep the fill value, which
  // shows a write past either end.
  for (std::size_t i = 0; i < sizeof area; ++i) EXPECT_EQ(area[i], i >= 3 && i < 12 ? 0 : 0xA5) << i;
  quarnel::wipe(nullptr, 0);  // nothing to clear
}
