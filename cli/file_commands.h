// The commands on named files: each file planned, then run several at a
// time, each outcome in one line.
#pragma once

#include "cli/command_line.h"
#include "cli/file_plan.h"

namespace quarnel::cli {

// Runs the planned files, several at a time, each on a thread of its own
// with a component of its own, and reports each outcome in one line; a walk
// ends with a line that sums them up. Returns the status of the first file
// (in the order given, or walked) that failed.
int run_files(const Options& o, Work work);

}  // namespace quarnel::cli
