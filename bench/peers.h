// The general-purpose libraries the component is timed against: OpenSSL's
// libcrypto and Botan 2 for the published 64-bit Feistel cipher, ISA-L for
// the checksum's polynomial. They order bytes and mix keys differently, so
// their cipher runs compute other bytes; the work per block is the same.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace quarnel_bench {

// OpenSSL: one block per call in the independent-block form, its own loop
// in CBC.
void openssl_blocks(benchmark::State& state, bool encrypt, std::size_t n);
void openssl_cbc(benchmark::State& state, bool encrypt, std::size_t n);
void openssl_key_setting(benchmark::State& state);
// BF_set_key on `keys` different keys of the length ours_key_checks uses.
void openssl_key_settings(benchmark::State& state, std::size_t keys);

// Botan: encrypt_n and decrypt_n, and its CBC mode.
void botan_blocks(benchmark::State& state, bool encrypt, std::size_t n);
void botan_cbc(benchmark::State& state, bool encrypt, std::size_t n);
void botan_key_setting(benchmark::State& state);

void isal_crc(benchmark::State& state, std::size_t n);

// ISA-L, adapted, must give our check values, or its row would time
// something else.
bool peer_checksum_agrees();

}  // namespace quarnel_bench
