// What the processor this program runs on offers, asked once at run time.
// The fast paths are chosen from this, never from the build machine.
#pragma once

namespace quarnel::cipher {

struct CpuFeatures {
  bool pclmul = false;   // PCLMULQDQ with SSSE3 and SSE4.1
  bool avx2 = false;     // AVX2, with the operating system saving the YMM registers
  bool vpclmul = false;  // VPCLMULQDQ on YMM registers (needs avx2 as well)
};

const CpuFeatures& cpu_features();

}  // namespace quarnel::cipher
