#define OPENSSL_SUPPRESS_DEPRECATED  // the BF_* calls are what OpenSSL offers for this cipher
#include "peers.h"

#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <isa-l/crc.h>
#include <openssl/blowfish.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/checksum.h"
#include "ours.h"

namespace quarnel_bench {

namespace {

const std::uint8_t kPeerKey[8] = {'l', 'a', 'n', 't', 'e', 'r', 'n', 's'};

// ISA-L's crc32_ieee inverts the register on the way in and out; undoing
// both gives our checksum.
std::uint32_t isal_checksum(std::uint32_t seed, const std::uint8_t* p, std::size_t n) {
  return ~crc32_ieee(~seed, p, n);
}

}  // namespace

void openssl_blocks(benchmark::State& state, bool encrypt, std::size_t n) {
  auto& buf = buffer(n);
  BF_KEY key;
  BF_set_key(&key, sizeof kPeerKey, kPeerKey);
  const int dir = encrypt ? BF_ENCRYPT : BF_DECRYPT;
  for (auto _ : state) {
    // Only whole blocks are processed: with n = 20 the loop runs for i = 0 and i = 8, then stops
    // because 16 + 8 is more than 20.
    for (std::size_t i = 0; i + 8 <= n; i += 8) BF_ecb_encrypt(buf.data() + i, buf.data() + i, &key, dir);
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

void openssl_cbc(benchmark::State& state, bool encrypt, std::size_t n) {
  auto& buf = buffer(n);
  BF_KEY key;
  BF_set_key(&key, sizeof kPeerKey, kPeerKey);
  for (auto _ : state) {
    // BF_cbc_encrypt writes the last cipher block back into iv, so it is zeroed inside the loop;
    // outside it, the second pass would carry on the first one's chain.
    unsigned char iv[8] = {};
    BF_cbc_encrypt(buf.data(), buf.data(), static_cast<long>(n), &key, iv, encrypt ? BF_ENCRYPT : BF_DECRYPT);
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

void openssl_key_setting(benchmark::State& state) {
  BF_KEY key;
  for (auto _ : state) {
    BF_set_key(&key, sizeof kPeerKey, kPeerKey);
    benchmark::DoNotOptimize(key);
  }
}

void openssl_key_settings(benchmark::State& state, std::size_t keys) {
  std::vector<std::string> texts;
  // Built before the timed loop, so that making the strings is not measured. The lengths differ a
  // little: "candidate-9" has 11 bytes, "candidate-10" has 12.
  for (std::size_t i = 0; i < keys; ++i) texts.push_back("candidate-" + std::to_string(i));
  BF_KEY key;
  for (auto _ : state) {
    for (const std::string& t : texts) {
      BF_set_key(&key, static_cast<int>(t.size()), reinterpret_cast<const unsigned char*>(t.data()));
      benchmark::DoNotOptimize(key);
    }
  }
  // One item is one key set, so the reported rate is keys per second, not passes over the list.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(keys));
}

void botan_blocks(benchmark::State& state, bool encrypt, std::size_t n) {
  auto& buf = buffer(n);
  auto cipher = Botan::BlockCipher::create_or_throw("Blowfish");
  cipher->set_key(kPeerKey, sizeof kPeerKey);
  for (auto _ : state) {
    if (encrypt) {
      cipher->encrypt_n(buf.data(), buf.data(), n / 8);
    } else {
      cipher->decrypt_n(buf.data(), buf.data(), n / 8);
    }
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

void botan_cbc(benchmark::State& state, bool encrypt, std::size_t n) {
  auto& buf = buffer(n);
  auto mode = Botan::Cipher_Mode::create_or_throw("Blowfish/CBC/NoPadding",
                                                  encrypt ? Botan::ENCRYPTION : Botan::DECRYPTION);
  mode->set_key(kPeerKey, sizeof kPeerKey);
  const std::uint8_t iv[8] = {};
  for (auto _ : state) {
    // Begins a new message on each pass, so the chain starts from the zero iv as in openssl_cbc.
    // With no padding, n has to be a multiple of 8.
    mode->start(iv, sizeof iv);
    mode->process(buf.data(), n);
    benchmark::ClobberMemory();
  }
  set_bytes(state, n);
}

void botan_key_setting(benchmark::State& state) {
  auto cipher = Botan::BlockCipher::create_or_throw("Blowfish");
  for (auto _ : state) cipher->set_key(kPeerKey, sizeof kPeerKey);
}

void isal_crc(benchmark::State& state, std::size_t n) {
  const auto& buf = buffer(n);
  for (auto _ : state) benchmark::DoNotOptimize(isal_checksum(quarnel::cipher::kChecksumSeed, buf.data(), n));
  set_bytes(state, n);
}

bool peer_checksum_agrees() {
  struct Check {
    const char* text;
    std::uint32_t crc;
  };
  for (const Check& c :
       {Check{"", 0x98765432u}, Check{"abc", 0x1EFF7540u}, Check{"123456789", 0xEFF62314u}}) {
    const std::uint32_t got = isal_checksum(
        quarnel::cipher::kChecksumSeed, reinterpret_cast<const std::uint8_t*>(c.text), std::strlen(c.text));
    if (got != c.crc) {
      std::fprintf(stderr, "quarnel-compare: ISA-L gives %08X for \"%s\", we expect %08X\n", got, c.text,
                   c.crc);
      return false;
    }
  }
  const auto& data = buffer(64 * KiB);
  return isal_checksum(quarnel::cipher::kChecksumSeed, data.data(), data.size()) ==
         quarnel::cipher::crc_update(quarnel::cipher::kChecksumSeed, data);
}

}  // namespace quarnel_bench
