// Cipher states for the tests of the block core and its fast paths.
#pragma once

#include <string_view>

#include "cipher/block_core.h"
#include "cipher/key_schedule.h"

// The state a key text gives, as the component keys itself.
inline quarnel::cipher::CipherState keyed_state(std::string_view text) {
  quarnel::cipher::CipherState s;
  quarnel::cipher::expand_key(s, quarnel::cipher::fill_key(text));
  return s;
}
