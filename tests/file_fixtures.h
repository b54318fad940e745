// Real files in a fresh temporary folder, containers made and read there at
// one fixed date, and an independent model of the container bytes to hold
// the writer to.
#pragma once

#include <quarnel/progress_bar.h>
#include <quarnel/quarnel.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "cipher/block_core.h"
#include "cipher/checksum.h"
#include "container/layout.h"
#include "platform/clock.h"
#include "platform/file_services.h"
#include "testkit/inspector.h"

using Bytes = std::vector<std::uint8_t>;

// A folder of its own for each test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      const auto p = std::filesystem::temp_directory_path() / ("quarnel-test-" + std::to_string(seed()));
      if (std::filesystem::create_directory(p)) root_ = p.generic_string();
    }
    if (root_.empty()) throw std::runtime_error("cannot create a temporary folder");
  }
  ~TempDir() {
    std::error_code ec;
#ifdef _WIN32
    // Windows deletes no read-only file: clear the attribute first.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ec);
#endif
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path(const std::string& name = "") const {
    return root_ + "/" + name;
  }
  // The names in the folder, sorted: what an operation left behind.
  std::vector<std::string> listing() const {
    return listing_of(root_);
  }
  static std::vector<std::string> listing_of(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string root_;
};

inline Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The bytes of the file `path` as text.
inline std::string slurp(const std::string& path) {
  const Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

inline void write_file(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes text_bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Changes the working directory for a scope, for names stored relative.
struct InFolder {
  explicit InFolder(const std::string& dir) : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(previous); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  std::filesystem::path previous;
};

// What a container records as the name of the file `name` in `dir`: its
// whole path in the stored form, which differs from the path's own bytes
// where the temporary folder's name holds characters beyond ASCII.
inline std::string stored_path(const TempDir& dir, const std::string& name) {
  return quarnel::stored_file_name(dir.path(name));
}

// A file name in `dir` of `length` bytes in its stored form: the folder's
// stored path followed by as many `fill` characters as that leaves.
inline std::string path_of_stored_length(const TempDir& dir, std::size_t length, char fill) {
  return dir.path(std::string(length - stored_path(dir, "").size(), fill));
}

#ifndef _WIN32
// The process's time zone set to `zone` (a name of the zone database) for a
// scope, and the one before restored after it.
class InTimeZone {
 public:
  explicit InTimeZone(const char* zone) {
    if (const char* was = std::getenv("TZ")) previous_ = was;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~InTimeZone() {
    if (previous_)
      ::setenv("TZ", previous_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  InTimeZone(const InTimeZone&) = delete;
  InTimeZone& operator=(const InTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};
#endif

// The encryption date of the tests' own containers.
inline const double kDate = quarnel::platform::encode_date_time({2026, 3, 14, 15, 9, 26, 535});

// `plain` written to the file `name` in `dir` and encrypted by `q` at kDate:
// the container's bytes (its file is removed again) and the result.
struct Encrypted {
  Bytes container;
  std::int32_t result;
};
inline Encrypted encrypt_file(TQuarnel& q, const TempDir& dir, const Bytes& plain,
                              const std::string& name = "plain.bin") {
  quarnel::platform::FixedClock at(kDate);
  quarnel::platform::ClockOverride fixed(at);
  write_file(dir.path(name), plain);
  const std::int32_t r = q.EncryptFile(dir.path(name), dir.path("out.qrn"));
  Encrypted e{read_file(dir.path("out.qrn")), r};
  std::filesystem::remove(dir.path("out.qrn"));
  return e;
}
// The same for an encryption that must succeed.
inline Bytes sound_container(TQuarnel& q, const TempDir& dir, const Bytes& plain,
                             const std::string& name = "plain.bin") {
  Encrypted e = encrypt_file(q, dir, plain, name);
  EXPECT_EQ(e.result, 0) << "encrypting " << plain.size() << " bytes";
  return std::move(e.container);
}

// A container of `plain` made with `key` and B = 1024, in chained mode.
inline Bytes make_container(const TempDir& dir, const Bytes& plain, const std::string& key = "key",
                            const std::string& plain_name = "plain.bin") {
  TQuarnel q;
  q.Key(key);
  q.BufferSize(1024);
  return sound_container(q, dir, plain, plain_name);
}

// `container` written to "in.qrn" in `dir` and decrypted by `q` to
// "restored" there: the result and what the restored file holds.
struct Decrypted {
  std::int32_t result;
  Bytes plain;
  bool exists;
};
inline Decrypted decrypt_file(TQuarnel& q, const TempDir& dir, const Bytes& container) {
  write_file(dir.path("in.qrn"), container);
  std::filesystem::remove(dir.path("restored"));
  const std::int32_t r = q.DecryptFile(dir.path("in.qrn"), dir.path("restored"));
  const bool exists = std::filesystem::exists(dir.path("restored"));
  return {r, exists ? read_file(dir.path("restored")) : Bytes{}, exists};
}

// Read-only as each platform has it: no write permission on POSIX, the
// read-only attribute on Windows.
inline void set_read_only(const std::string& path, bool read_only) {
  using std::filesystem::perms;
  std::filesystem::permissions(
      path, perms::owner_write | perms::group_write | perms::others_write,
      read_only ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
}
inline bool writable(const std::string& path) {
  return (std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write) !=
         std::filesystem::perms::none;
}
inline bool write_protected(const std::string& path) {
  using std::filesystem::perms;
  return (std::filesystem::status(path).permissions() &
          (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

// Positions in the order the component set them.
struct RecordingBar : TProgressBar {
  std::vector<std::int32_t> positions;
  void Position(std::int32_t value) override { positions.push_back(value); }
};

// Runs `at_first` once, at the first position: inside the operation, after
// its output was begun and before it takes its name. Counts the positions.
struct FirstPositionBar : TProgressBar {
  std::function<void()> at_first;
  int positions = 0;
  void Position(std::int32_t) override {
    if (positions++ == 0 && at_first) at_first();
  }
};

inline std::int32_t field32(const Bytes& c, std::size_t at) {
  return static_cast<std::int32_t>(quarnel::base::load32_le(&c[at]));
}
inline void set_field32(Bytes& c, std::size_t at, std::int32_t v) {
  quarnel::base::store32_le(&c[at], static_cast<std::uint32_t>(v));
}
inline std::int32_t stored_name_length(const Bytes& c) {
  return field32(c, quarnel::container::kNameLengthOffset);
}
// Offset of the plain size field; attributes and buffer size follow.
inline std::size_t after_name(const Bytes& c) {
  return static_cast<std::size_t>(quarnel::container::kNameOffset + stored_name_length(c));
}

// The same container with another stored name: no rule covers the name.
inline Bytes with_stored_name(const Bytes& c, const std::string& name) {
  Bytes out(c.begin(), c.begin() + quarnel::container::kNameLengthOffset);
  out.resize(out.size() + 4);
  quarnel::base::store32_le(&out[quarnel::container::kNameLengthOffset],
                            static_cast<std::uint32_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), c.begin() + static_cast<std::ptrdiff_t>(after_name(c)), c.end());
  return out;
}

// The container as the format defines it, built from the reference block
// routine and the bit-by-bit checksum, step by step as a writer with a
// zero-filled buffer goes: the key check is made in the buffer, and each
// chunk is read over what the buffer held, so the pad bytes of a short last
// chunk are what that earlier work left there.
inline Bytes model_container(const TQuarnel& keyed, bool cbc, double date, const std::string& name,
                             const Bytes& plain, std::int32_t attrs, std::int32_t B) {
  using namespace quarnel;
  const cipher::CipherState& s = QuarnelInspector::state(keyed);
  Bytes buf(static_cast<std::size_t>(B), 0);
  std::uint32_t chain_l = 0, chain_r = 0;
  auto encipher_at = [&](std::size_t at, bool chained) {
    std::uint32_t l = base::load32_le(&buf[at]), r = base::load32_le(&buf[at + 4]);
    if (chained) l ^= chain_l, r ^= chain_r;
    cipher::encipher_reference(s, l, r);
    chain_l = l, chain_r = r;
    base::store32_le(&buf[at], l);
    base::store32_le(&buf[at + 4], r);
  };
  std::memcpy(buf.data(), container::kSignature.data(), 8);
  encipher_at(0, false);
  Bytes c(container::kSignature.begin(), container::kSignature.end());
  c.insert(c.end(), buf.begin(), buf.begin() + 8);
  const char* tag = cbc ? "CBC" : "NNN";
  c.insert(c.end(), tag, tag + 3);
  auto put32 = [&](std::uint32_t v) {
    std::uint8_t b[4];
    base::store32_le(b, v);
    c.insert(c.end(), b, b + 4);
  };
  std::uint8_t d[8];
  base::store_double_le(d, date);
  c.insert(c.end(), d, d + 8);
  put32(static_cast<std::uint32_t>(name.size()));
  c.insert(c.end(), name.begin(), name.end());
  put32(static_cast<std::uint32_t>(plain.size()));
  put32(static_cast<std::uint32_t>(attrs));
  put32(static_cast<std::uint32_t>(B));
  chain_l = chain_r = 0;
  std::uint32_t crc_p = cipher::kChecksumSeed, crc_c = cipher::kChecksumSeed;
  for (std::size_t at = 0; at < plain.size(); at += static_cast<std::size_t>(B)) {
    const std::size_t r = std::min(plain.size() - at, static_cast<std::size_t>(B));
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(at), r, buf.begin());
    const std::size_t p = (r + 7) / 8 * 8;
    crc_p = cipher::crc_reference(crc_p, {buf.data(), p});
    for (std::size_t k = 0; k < p; k += 8) encipher_at(k, cbc);
    crc_c = cipher::crc_reference(crc_c, {buf.data(), p});
    put32(static_cast<std::uint32_t>(r));
    c.insert(c.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(p));
  }
  put32(crc_p);
  put32(crc_c);
  return c;
}
