#include "cipher/cpu_features.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(QUARNEL_PORTABLE)
#include <cpuid.h>

#include <cstdint>
#define QUARNEL_HAVE_CPUID 1
#endif

namespace quarnel::cipher {
namespace {

#if defined(QUARNEL_HAVE_CPUID)
// XCR0: which register files the operating system saves on a task switch.
std::uint64_t read_xcr0() {
  std::uint32_t lo, hi;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return std::uint64_t{hi} << 32 | lo;
}

CpuFeatures detect() {
  CpuFeatures f;
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19), pclmul = c & (1u << 1);
  const bool osxsave = c & (1u << 27), avx = c & (1u << 28);
  f.pclmul = pclmul && ssse3 && sse41;
  const bool ymm_saved = osxsave && avx && (read_xcr0() & 0x6) == 0x6;
  if (ymm_saved && __get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    f.avx2 = b & (1u << 5);
    f.vpclmul = f.avx2 && f.pclmul && (c & (1u << 10));
  }
  return f;
}
#else
CpuFeatures detect() {
  return {};
}
#endif

}  // namespace

const CpuFeatures& cpu_features() {
  static const CpuFeatures features = detect();
  return features;
}

}  // namespace quarnel::cipher
