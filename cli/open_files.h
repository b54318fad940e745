// Room for the files a run keeps open at once.
#pragma once

#include <cstddef>

namespace quarnel::cli {

// Makes the process's table of open files large enough for `count` of them
// at once. Call it before the run's threads start. Only a matter of speed:
// nothing changes where the system has no such table or refuses.
void make_room_for_open_files(std::size_t count);

// Lets the process have `count` files open at once where its soft limit is
// lower and its hard limit allows (as many as the hard limit allows where it
// is lower), and returns how many it may have open now: its soft limit, or
// a large number where the system sets none that the tool can read.
std::size_t allow_open_files(std::size_t count);

// The files the tool keeps open besides those of the files it works on:
// the standard streams, the key's file, the walk's roots and a margin.
inline constexpr std::size_t kFilesBesides = 16;

// Below this many open files the tool does not start.
inline constexpr std::size_t kLeastOpenFiles = 16;

}  // namespace quarnel::cli
