// The words beside the progress bar: how much of a file's plain bytes is
// done, and about how long the rest takes at the pace so far.
#pragma once

#include <QString>
#include <cstdint>

namespace demo {

// "42% done", and once the pace is known (a second of work and a fiftieth
// of the bytes behind it) ", about 25 s left". At the end of the bytes the
// output still goes to the disk and takes its name: "100% done, finishing
// the output file".
QString progress_text(std::int64_t done, std::int64_t total, double seconds);

// A time still to wait, in round figures: "a few seconds", "about 25 s",
// "about 3 min", "about 2 h 10 min".
QString time_left_text(double seconds);

}  // namespace demo
