// The component's own benchmarks, shared by quarnel-bench and
// quarnel-compare: the buffer operations, the checksum, the key setting, the
// weak-key test, the file operations and each block path's routines alone.
// Sizes are arguments, so that a caller names each benchmark once, size and
// all.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/block_core.h"

namespace quarnel_bench {

inline constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;

// The pieces one after the other: a benchmark's name. (Appending, unlike
// "literal" + std::string, draws no false -Wrestrict from GCC 12 at -O3.)
std::string joined(std::initializer_list<std::string_view> parts);

// `n` bytes of a seeded generator, the same on every run.
std::vector<std::uint8_t> random_buffer(std::size_t n, unsigned seed);

// One random buffer per size, shared by every benchmark of that size.
std::vector<std::uint8_t>& buffer(std::size_t n);

// Throughput of `n` bytes per iteration.
void set_bytes(benchmark::State& state, std::size_t n);

struct Operation {
  bool encrypt;
  bool cbc;
  int threads;
};

// EncryptBlock or DecryptBlock over `n` bytes, with both checksums.
void ours_buffer(benchmark::State& state, Operation op, std::size_t n);
void ours_checksum(benchmark::State& state, std::size_t n);
void ours_key_setting(benchmark::State& state);
// The key checks of `keys` different keys (each a key setting and one
// encipherment), side by side in lanes, the keys shared out among
// `threads` threads: what a search for a forgotten key does.
void ours_key_checks(benchmark::State& state, int threads, std::size_t keys);
void ours_weak_key(benchmark::State& state);
// The weak-key test done by comparing every pair of box entries.
void ours_weak_key_pairwise(benchmark::State& state);

// EncryptFile or DecryptFile over a file of `file_size` bytes that the page
// cache holds (see file_folder()).
void ours_file(benchmark::State& state, Operation op, std::size_t file_size);
// The copy floor of the file operations: the same file's bytes read and
// written to a new file at their offsets by `threads` threads, batch by
// batch as the operations go (the reads in parts, each batch in one
// write), with no cipher, and put on the device at the end.
void ours_copy_floor(benchmark::State& state, int threads, std::size_t file_size);
// The write floor: a new file of `file_size` bytes written from memory in
// batches by one writer, with no reads and no cipher. A file takes the
// writes to it one at a time, so this bounds every file operation's rate.
void ours_write_floor(benchmark::State& state, std::size_t file_size);
// A copy of the same file into a new one by the program a user compares
// with, the new file then put on the device (fdatasync) as the file
// operations' outputs are: `cp`, or `cat` with its output redirected.
enum class Tool { Cp, Cat };
void tool_copy(benchmark::State& state, Tool tool, std::size_t file_size);
// The operation beside the write floor and `cat` + fdatasync run by run:
// each iteration times all three on the same file, one after the other
// (cat, an untimed floor, then the operation and the floor in turn first),
// and records their seconds, so that a ratio is taken between runs that
// saw the same state of the machine and its disk. The benchmark's own
// time is the operation's (use manual time).
struct PairedRun {
  double operation, floor, cat;  // seconds
};
void paired_with_floors(benchmark::State& state, Operation op, std::size_t file_size,
                        std::vector<PairedRun>& pairs);
// The same over the file `from`, of `size` bytes, into a new file `to`.
void copy_at_offsets(benchmark::State& state, int threads, const std::string& from, const std::string& to,
                     std::size_t size);
// One command of the tool over eight files of `file_size` bytes each in
// chained mode, with `-j jobs`: files side by side.
void ours_many_files(benchmark::State& state, int jobs, std::size_t file_size);
// Where the file benchmarks run: QUARNEL_COMPARE_DIR if set, else a
// memory-backed folder where there is one, so that they time our path
// through the page cache rather than the storage device behind it.
std::string file_folder();

// The clock the core runs at, measured; 0 where it cannot be.
double measured_hertz();

// One routine of one block path over `n` bytes, without the checksums.
enum class Routine { EncryptPlain, DecryptPlain, EncryptChained, DecryptChained };
const char* routine_name(Routine routine);
void ours_block_path(benchmark::State& state, const quarnel::cipher::BlockPath& path, Routine routine,
                     std::size_t n);

}  // namespace quarnel_bench
