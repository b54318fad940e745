// The name under which a container is restored when the caller names none.
#pragma once

#include <string>

namespace quarnel::container {

// The stored name is outside input, so it never chooses a folder: only its
// last component (after the last "/" or "\") is used, in the folder of the
// container. "" when there is no usable component: an empty one, "." or "..".
std::string restored_name_beside(const std::string& container, const std::string& stored);

}  // namespace quarnel::container
