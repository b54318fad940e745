// Names for the temporary files that outputs are written to before they
// take their final name, where the system makes no unnamed files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::platform {

// A new temporary name in `folder` (ending in a separator, or ""):
// ".quarnel-", six letters from a generator seeded once per process and
// stepped on every call, mixed with the process id, and ".tmp". Exclusive
// creation, not the letters, is what keeps two creators apart; the letters
// only make clashes rare.
std::string temporary_name(const std::string& folder, std::uint64_t process_id);

// Whether `name` (a last component) has the form temporary_name gives.
bool is_temporary_name(std::string_view name);

}  // namespace quarnel::platform
