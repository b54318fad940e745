// Where a container ends, as a reader takes it: bytes after that (a second
// container appended with cat, say) are ignored by a decryption, which the
// tool says in a warning.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel::cli {

// The length of the container at the start of `path`: its header, its
// records for as long as their plain bytes fall short of the plain size,
// and the 8-byte trailer. -1 when the file does not hold that much or a
// chunk length is out of range.
std::int64_t container_end(const std::string& path);

}  // namespace quarnel::cli
