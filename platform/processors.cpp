/*
 * Works out a processor count as the smaller of two figures. The affinity mask gives the first,
 * with the hardware's thread count standing in when the mask cannot be read. On Linux the cgroup's
 * cpu.max line may give the second, which can only lower the result; a line that is absent,
 * unlimited or malformed leaves the first figure as it is.
 */
#include "platform/processors.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <thread>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace quarnel::platform {
namespace {

unsigned affinity_processors() {
#if defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned n = 0;
    // Each step clears the lowest set bit, so the loop runs once per processor: binary 1011
    // becomes 1010, then 1000, then 0, which gives 3.
    for (; process != 0; process &= process - 1) ++n;
    return n;
  }
#elif defined(__linux__)
  // A set large enough for any machine's CPU numbers.
  constexpr int kMostCpus = 8192;
  cpu_set_t* set = CPU_ALLOC(kMostCpus);
  if (set != nullptr) {
    const std::size_t size = CPU_ALLOC_SIZE(kMostCpus);
    CPU_ZERO_S(size, set);
    int n = 0;
    if (::sched_getaffinity(0, size, set) == 0) n = CPU_COUNT_S(size, set);
    CPU_FREE(set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  // hardware_concurrency may return 0 when the number is not known.
  return std::max(1u, std::thread::hardware_concurrency());
}

// The quota of the cgroup this process runs in. Inside a container the
// process's own cgroup is mounted at the root of /sys/fs/cgroup.
std::optional<unsigned> cgroup_processors() {
#if defined(__linux__)
  std::ifstream in("/sys/fs/cgroup/cpu.max");
  std::string line;
  if (in && std::getline(in, line)) return processors_of_cpu_max(line);
#endif
  return std::nullopt;
}

}  // namespace

std::optional<unsigned> processors_of_cpu_max(const std::string& line) {
  const auto space = line.find(' ');
  if (space == std::string::npos) return std::nullopt;
  const std::string quota_text = line.substr(0, space);
  std::string period_text = line.substr(space + 1);
  while (!period_text.empty() && (period_text.back() == '\n' || period_text.back() == ' '))
    period_text.pop_back();
  unsigned long long quota = 0, period = 0;
  const auto parse = [](const std::string& t, unsigned long long& v) {
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be consumed, since from_chars alone would take "100x" as 100.
    return ec == std::errc() && p == t.data() + t.size();
  };
  if (quota_text == "max" || !parse(quota_text, quota) || !parse(period_text, period) || quota == 0 ||
      period == 0) {
    return std::nullopt;
  }
  // Rounds up, so a part of a processor counts as one: 150000 over 100000 gives 249999 / 100000 =
  // 2.
  const unsigned long long whole = (quota + period - 1) / period;
  // Capped at 1048576 before the cast, which would otherwise cut off the high bits of a larger
  // quotient.
  return static_cast<unsigned>(std::min<unsigned long long>(whole, 1u << 20));
}

unsigned usable_processors() {
  unsigned n = affinity_processors();
  if (const auto quota = cgroup_processors()) n = std::min(n, *quota);
  return std::max(1u, n);
}

}  // namespace quarnel::platform
