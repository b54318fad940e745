// Names for the temporary files that outputs are written to before they
// take their final name.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel::platform {

// Six letters from a generator seeded once per process and stepped on every
// call, mixed with the process id. Exclusive creation, not the letters, is
// what keeps two creators apart; the letters only make clashes rare.
std::string unique_suffix(std::uint64_t process_id);

}  // namespace quarnel::platform
