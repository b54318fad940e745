// Clearing memory that held a key or a state made from one, before it is
// released or reused, in a way the optimiser cannot drop as a dead store.
#pragma once

#include <cstddef>
#include <cstring>

namespace quarnel::cipher {

inline void clear_secret(void* p, std::size_t n) {
#if defined(__GNUC__)
  std::memset(p, 0, n);
  asm volatile("" : : "r"(p) : "memory");  // the cleared bytes count as read
#else
  volatile unsigned char* v = static_cast<unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) v[i] = 0;
#endif
}

}  // namespace quarnel::cipher
