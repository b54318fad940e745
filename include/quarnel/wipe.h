// Overwriting secrets in memory before it is given back.
#pragma once

#include <quarnel/export.h>

#include <cstddef>

namespace quarnel {

// Overwrites `size` bytes at `data` with zeros, in a way the compiler keeps
// even where the memory is never read again (a key text about to be freed
// or replaced). The component wipes its own key material this way.
QUARNEL_API void wipe(void* data, std::size_t size) noexcept;

}  // namespace quarnel
