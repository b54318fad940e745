// Random bytes, key, mode, buffer size and name make a container in memory,
// which must decrypt back to the same bytes, name and checksums. For one
// input in sixteen the same plain bytes also go through EncryptFile under
// the same date, and its container must equal the memory form's byte for
// byte (the name recorded then is the file's path).
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "container/restored_name.h"
#include "platform/clock.h"
#include "platform/file_services.h"
#include "testkit/fuzz_support.h"
#include "testkit/inspector.h"

using quarnel::testkit::check;

namespace {

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quarnel::testkit::Choices c(data, size);
  const std::uint8_t flags = c.byte();
  std::string key = c.text(56);
  if (key.empty()) key = "k";
  const std::int32_t buffer_size = static_cast<std::int32_t>(c.u16() * 2);  // 0 .. 131070, brought into range
  const std::string name = c.text(255);
  const std::int32_t attributes = static_cast<std::int32_t>(c.u16());
  const double date = 40000.0 + c.u16() / 7.0;
  const std::uint8_t* plain = c.rest();
  const std::size_t plain_size = c.rest_size();

  TQuarnel w;
  w.Key(key);
  w.CBCMode(flags & 1);
  w.BufferSize(buffer_size);
  std::vector<std::uint8_t> container;
  check(w.EncryptBytes(plain, plain_size, container, name, attributes, date) == quarnel::Ok);
  check(QuarnelInspector::idle(w) && w.EncryptedFileSize() == static_cast<std::int32_t>(container.size()));
  check(w.PlainFileSize() == static_cast<std::int32_t>(plain_size));

  TQuarnel r;
  r.Key(key);
  r.CBCMode(!(flags & 1));  // the container's mode decides
  std::vector<std::uint8_t> restored;
  check(r.DecryptBytes(container.data(), container.size(), restored) == quarnel::Ok);
  check(QuarnelInspector::idle(r) && restored.size() == plain_size &&
        std::equal(restored.begin(), restored.end(), plain));
  check(r.PlainCRC() == w.PlainCRC() && r.EncryptedCRC() == w.EncryptedCRC());
  check(r.CBCMode() == w.CBCMode() && r.BufferSize() == w.BufferSize() && r.EncryptionDate() == date);
  // The stored name reads back, in its stored form (a name that
  // Windows-1252 spells is kept in it), up to its first zero byte; it
  // restores under the name that was given.
  const std::string stored = quarnel::container::stored_form(name);
  check(r.StoredName() == stored.substr(0, stored.find('\0')) && r.PlainFileSize() == w.PlainFileSize());
#ifndef _WIN32
  // Where names are UTF-8, a UTF-8 name restores under itself. (A Windows
  // name is in its ANSI code page, whose bytes may also read as UTF-8.)
  if (name.find('\0') == std::string::npos && quarnel::container::is_utf8(name))
    check(quarnel::container::local_form(r.StoredName()) == name);
#endif

  if ((flags & 0xF0) == 0) {
    namespace fs = std::filesystem;
    const fs::path in = quarnel::testkit::work_folder("-round-trip") / "plain.bin";
    const fs::path out = quarnel::testkit::work_folder("-round-trip") / "plain.qrn";
    {
      std::ofstream f(in, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(plain), static_cast<std::streamsize>(plain_size));
    }
    quarnel::platform::FixedClock at(date);
    quarnel::platform::ClockOverride fixed(at);
    TQuarnel f;
    f.Key(key);
    f.CBCMode(flags & 1);
    f.BufferSize(buffer_size);
    check(f.EncryptFile(in.string(), out.string()) == quarnel::Ok);
    std::vector<std::uint8_t> from_memory;
    TQuarnel m;
    m.Key(key);
    m.CBCMode(flags & 1);
    m.BufferSize(buffer_size);
    check(m.EncryptBytes(plain, plain_size, from_memory, in.string(),
                         quarnel::platform::attributes(in.string()), date) == quarnel::Ok);
    check(file_bytes(out) == from_memory);
    fs::remove(out);
  }
  return 0;
}
