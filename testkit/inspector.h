// White-box access to a component's private state, for tests only.
#pragma once

#include <quarnel/quarnel.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/bytes.h"
#include "component/operations.h"

struct QuarnelInspector {
  using Operations = quarnel::component::Operations;
  static const quarnel::cipher::CipherState& state(const TQuarnel& q) { return Operations::boxes(q); }
  static quarnel::cipher::CipherState& mutable_state(TQuarnel& q) { return Operations::boxes(q); }
  static const std::uint32_t* crc_table(const TQuarnel& q) { return q.CRCTable; }
  static std::uint32_t calculate_crc(const TQuarnel& q, std::uint32_t accum,
                                     const std::vector<std::uint8_t>& data) {
    q.CalculateCRC(accum, data.data(), static_cast<std::int32_t>(data.size()));
    return accum;
  }
  static quarnel::cipher::TCipherBlock chain(const TQuarnel& q) { return Operations::chain(q); }
  // Enters file mode the way a file operation does: chain and checksums restart once.
  static void enter_file_mode(TQuarnel& q) {
    q.FFileMode = true;
    q.InitialiseCBCValue();
  }
  static void leave_file_mode(TQuarnel& q) { q.FFileMode = false; }
  static const quarnel::cipher::TQuarnelKey& key(const TQuarnel& q) { return Operations::key_bytes(q); }

  // RekeyFile through the plain ring alone, and whether the last one went in place.
  static void rekey_through_ring(TQuarnel& q, bool ring) { Operations::added(q).FRekeyThroughRing = ring; }
  static bool rekeyed_in_place(const TQuarnel& q) { return Operations::added_or_defaults(q).FRekeyedInPlace; }

  // The fields the file operations set, for comparing before and after.
  struct FileFields {
    bool cbc_mode;
    std::int32_t buffer_size, plain_size, encrypted_size, attrs, bytes_in, bytes_out;
    double date;
    quarnel::cipher::TCipherBlock chain;
    std::uint32_t crc_plain, crc_encrypted;
  };
  static FileFields file_fields(const TQuarnel& q) {
    return {q.FCBCMode,           q.FBufferSize, q.FPlainFileSize, q.FEncryptedFileSize,
            q.FFileAttrs,         q.FBytesIn,    q.FBytesOut,      q.FEncryptionDate,
            Operations::chain(q), q.FCRCPlain,   q.FCRCEncrypted};
  }
  static void set_file_fields(TQuarnel& q, const FileFields& f) {
    q.FCBCMode = f.cbc_mode;
    q.FBufferSize = f.buffer_size;
    q.FPlainFileSize = f.plain_size;
    q.FEncryptedFileSize = f.encrypted_size;
    q.FFileAttrs = f.attrs;
    q.FBytesIn = f.bytes_in;
    q.FBytesOut = f.bytes_out;
    q.FEncryptionDate = f.date;
    Operations::chain(q) = f.chain;
    q.FCRCPlain = f.crc_plain;
    q.FCRCEncrypted = f.crc_encrypted;
  }
  // Between operations a component holds no file, no buffer and is in memory mode.
  static bool idle(const TQuarnel& q) {
    return !q.FFileMode && q.FBuffer == nullptr && q.FinHandle == -1 && q.FoutHandle == -1;
  }
};

// Bytes that repeat with period 251, so a swapped or shifted block cannot
// pass for the right one.
inline std::vector<std::uint8_t> pattern251(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i % 251);
  return v;
}

// A seeded generator of 32-bit words, so every run sees the same cases.
struct Rng {
  explicit Rng(unsigned seed) : engine(seed) {}
  std::uint32_t operator()() { return static_cast<std::uint32_t>(engine()); }
  std::mt19937 engine;
};

inline std::vector<std::uint8_t> random_bytes(Rng& rng, std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// What the plain and chained paths must give, block by block through the
// one-round-at-a-time reference: the plain-mode bytes, the chained bytes
// from chaining value `iv`, and the last chained cipher block.
struct ReferenceEncryption {
  std::vector<std::uint8_t> plain_mode, chained;
  quarnel::cipher::TCipherBlock chain;
};

inline ReferenceEncryption reference_encryption(const quarnel::cipher::CipherState& s,
                                                const std::vector<std::uint8_t>& plain,
                                                quarnel::cipher::TCipherBlock iv) {
  using quarnel::base::load32_le;
  using quarnel::base::store32_le;
  ReferenceEncryption out{plain, plain, iv};
  for (std::size_t k = 0; k < plain.size() / 8; ++k) {
    std::uint8_t* e = out.plain_mode.data() + 8 * k;
    std::uint32_t l = load32_le(e), r = load32_le(e + 4);
    quarnel::cipher::encipher_reference(s, l, r);
    store32_le(e, l);
    store32_le(e + 4, r);

    std::uint8_t* c = out.chained.data() + 8 * k;
    l = load32_le(c) ^ out.chain.l1;
    r = load32_le(c + 4) ^ out.chain.l2;
    quarnel::cipher::encipher_reference(s, l, r);
    store32_le(c, l);
    store32_le(c + 4, r);
    out.chain = {l, r};
  }
  return out;
}
