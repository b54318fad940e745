// Modification times carried from an input to its output, as cp -p, gzip
// and ccrypt keep them.
#pragma once

#include <string>

namespace quarnel::cli {

// Gives the regular file `to` the modification time of `from`; a device,
// a missing name or a time that cannot be read or set is left as it is.
void copy_modification_time(const std::string& from, const std::string& to);

}  // namespace quarnel::cli
