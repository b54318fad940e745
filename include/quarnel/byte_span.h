// Bytes laid one after the other by one write: a word of the bottom
// vocabulary that the streams, the container writer and the platform's
// gathered writes share.
#pragma once

#include <cstddef>

namespace quarnel {

struct ByteSpan {
  const void* data;
  std::size_t count;
};

}  // namespace quarnel
