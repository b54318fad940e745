// The public wipe of secret bytes.
#include <quarnel/wipe.h>

namespace quarnel {

void wipe(void* data, std::size_t size) noexcept {
  // Stores through a volatile pointer are side effects: none is dropped as
  // a dead store.
  volatile unsigned char* v = static_cast<unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) v[i] = 0;
}

}  // namespace quarnel
