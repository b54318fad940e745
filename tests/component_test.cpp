#include <gtest/gtest.h>

#include <cstring>

#include <quarnel/quarnel.h>
#include "inspector.h"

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
                        sizeof(quarnel::CipherState)),
            0)
      << "a new component must be fully keyed with the default key";
}

TEST(Component, BufferSizeRule) {
  struct Case { std::int32_t requested, expected; };
  const Case cases[] = {
      {-2147483647 - 1, 1024}, {-700, 1024}, {0, 1024},    {1, 1024},        {511, 1024},
      {512, 1024},             {1023, 1024}, {1024, 1024}, {1535, 1024},     {1536, 1536},
      {8192, 8192},            {32768, 32768}, {65535, 65024}, {65536, 65536}, {65537, 65536},
      {100000, 65536},         {1000000, 65536}, {2147483647, 65536},
  };
  for (const Case& c : cases) {
    TQuarnel q;
    q.BufferSize(c.requested);
    EXPECT_EQ(q.BufferSize(), c.expected) << c.requested;
  }
}

// Writing CBCMode or ProgressBar only stores the value: no new chain, no reset.
TEST(Component, PlainPropertyWritesHaveNoOtherEffect) {
  struct Sink : TProgressBar {
    void Position(std::int32_t) override {}
  } sink;
  TQuarnel q;
  std::vector<std::uint8_t> data(16, 1);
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
  auto* owner = new TComponent;
  auto* cipher = new TQuarnel(owner);
  new Probe(owner, deaths);
  auto* early = new Probe(owner, deaths);
  EXPECT_EQ(cipher->Owner(), owner);
  EXPECT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(0), cipher);

  delete early;  // destroyed first: it leaves the owner's list
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(owner->ComponentCount(), 2);

  cipher->Name("Cipher");
  cipher->Tag(42);
  EXPECT_EQ(cipher->Name(), "Cipher");
  EXPECT_EQ(cipher->Tag(), 42);

  delete owner;  // takes the cipher and the remaining probe with it
  EXPECT_EQ(deaths, 2);
}
