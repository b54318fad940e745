// Enciphering a container again under a new key (TQuarnel::RekeyFile).
#pragma once

#include <cstdint>

namespace quarnel {

// What a rekeyed container takes from the component instead of from the old
// container, and what it may replace; or-ed together, RekeyKeepAll for none.
enum RekeyOption : std::int32_t {
  RekeyKeepAll = 0,        // mode, buffer size and date as the old container records them
  RekeyNewMode = 1,        // the component's CBCMode
  RekeyNewBufferSize = 2,  // the component's BufferSize
  RekeyNewDate = 4,        // the date of rekeying
  // An old container that is read-only may be replaced in its own place; the
  // new one is read-only too. Without it, that is refused with 2.
  RekeyReadOnlyToo = 8,
  // `old_key` is key bytes as Key takes them, not a typed text.
  RekeyOldKeyBytes = 16,
};

}  // namespace quarnel
