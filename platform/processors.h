// The number of processors this process may run on: the CPUs of its
// affinity mask, lowered to a CPU quota (a Linux cgroup v2 cpu.max) where
// one is set. Never below 1.
#pragma once

#include <optional>
#include <string>

namespace quarnel::platform {

unsigned usable_processors();

// The whole processors a cgroup v2 cpu.max line ("QUOTA PERIOD" or
// "max PERIOD") allows, rounded up; nothing when it sets no quota or does
// not parse.
std::optional<unsigned> processors_of_cpu_max(const std::string& line);

}  // namespace quarnel::platform
