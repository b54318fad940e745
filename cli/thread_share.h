// How many files of a command run at once, and the threads each one gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quarnel::cli {

// Files at a time without -j: one per processor; for small files (on
// average below 64 KiB) eight per processor, at most kMaxThreadCount. A
// small file waits on the device far longer than on a processor, since
// its output is synced before it is named: more of them at once let the
// file system put their syncs into one commit of its journal.
std::size_t default_jobs(unsigned processors, std::uintmax_t average_size);

// The thread count of each file's component when `at_once` files run
// together: -t if given; 0 (every processor) for a single file; otherwise
// the processors shared out among the files.
std::int32_t threads_per_file(const std::optional<std::int32_t>& threads, unsigned processors,
                              std::size_t at_once);

}  // namespace quarnel::cli
