// The public wipe of secret bytes: the cipher's own clearing, which no
// optimiser drops as a dead store.
#include <quarnel/wipe.h>

#include "cipher/clear_secret.h"

namespace quarnel {

void wipe(void* data, std::size_t size) noexcept {
  if (size != 0) cipher::clear_secret(data, size);  // memset takes no null pointer
}

}  // namespace quarnel
