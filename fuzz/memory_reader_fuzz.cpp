// Arbitrary bytes as a container in memory: DecryptBytes under a fixed key,
// with no file system and no flush, so that it runs fast. Built twice: on
// the calling thread alone, and with QUARNEL_FUZZ_THREADS with four threads,
// where each input is also grown into a container of more than 1 MiB with
// the largest buffer size, damaged where the input says, and decrypted by
// the worker threads and by one thread, which must agree in every byte
// (for one input in 32, chosen by its last byte).
//
// Besides what the sanitizers catch, it traps when the component is left
// holding a buffer, a code is outside the table, plain bytes are kept after
// a result that keeps none, or a success gives other than the recorded size.
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "testkit/fuzz_key.h"
#include "testkit/fuzz_support.h"
#include "testkit/inspector.h"

using quarnel::testkit::check;

namespace {

bool keeps_plain(std::int32_t r) {
  return r == quarnel::Ok || r == quarnel::PlainChecksumMismatch || r == quarnel::CipherChecksumMismatch;
}

std::int32_t decrypt_checked(TQuarnel& q, const std::uint8_t* data, std::size_t size,
                             std::vector<std::uint8_t>& plain) {
  const std::int32_t r = q.DecryptBytes(data, size, plain);
  check(r >= quarnel::Ok && r <= quarnel::OutOfMemory && QuarnelInspector::idle(q));
  check(keeps_plain(r) || plain.empty());
  if (r == quarnel::Ok) check(plain.size() == static_cast<std::size_t>(q.PlainFileSize()));
  check(q.EncryptedFileSize() == static_cast<std::int32_t>(size));
  check(q.StoredName().size() <= 256);
  return r;
}

#ifdef QUARNEL_FUZZ_THREADS
// The input's bytes repeated to more than 1 MiB, encrypted in plain mode
// (whose encryption spreads too) with B = 65536, then up to four bytes
// changed at offsets the input gives.
void large_container(const std::uint8_t* data, std::size_t size) {
  if (size < 8 || data[size - 1] % 32 != 0) return;  // one input in 32: they are slow
  quarnel::testkit::Choices c(data, size);
  const std::size_t length = (std::size_t{1} << 20) + c.u16() * 8 + c.byte();
  const std::uint8_t flips = c.byte() % 5;
  std::vector<std::uint8_t> plain(length);
  for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<std::uint8_t>(data[i % size] + i / size);
  TQuarnel w;
  w.Key(quarnel::testkit::kKey);
  w.CBCMode(c.byte() & 1);
  w.BufferSize(65536);
  w.ThreadCount(4);
  std::vector<std::uint8_t> container;
  check(w.EncryptBytes(plain.data(), plain.size(), container, "large", 0x80, 46000.5) == quarnel::Ok);
  for (std::uint8_t i = 0; i < flips; ++i) {
    const std::size_t at = (c.u16() << 5 | c.byte()) % container.size();
    container[at] ^= static_cast<std::uint8_t>(c.byte() | 1);
  }
  TQuarnel spread, alone;
  spread.Key(quarnel::testkit::kKey);
  spread.ThreadCount(4);
  alone.Key(quarnel::testkit::kKey);
  std::vector<std::uint8_t> by_threads, by_one;
  const std::int32_t r = decrypt_checked(spread, container.data(), container.size(), by_threads);
  check(r == decrypt_checked(alone, container.data(), container.size(), by_one));
  check(by_threads == by_one && spread.PlainCRC() == alone.PlainCRC() &&
        spread.EncryptedCRC() == alone.EncryptedCRC());
  if (flips == 0) check(r == quarnel::Ok && by_one == plain);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One component for all inputs, keyed once: every decryption starts its
  // chain and checksums afresh and takes mode and buffer size from the
  // header, so nothing of one input reaches the next but what the header sets.
  static TQuarnel& q = *[] {
    auto* c = new TQuarnel;
    c->Key(quarnel::testkit::kKey);
#ifdef QUARNEL_FUZZ_THREADS
    c->ThreadCount(4);
#endif
    return c;
  }();
  std::vector<std::uint8_t> plain;
  decrypt_checked(q, data, size, plain);
#ifdef QUARNEL_FUZZ_THREADS
  large_container(data, size);
#endif
  return 0;
}
