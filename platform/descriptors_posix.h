// What the POSIX file services share: a handle's descriptor, and the flag
// every descriptor they open carries.
#pragma once

#include <fcntl.h>

#include "platform/file_services.h"

namespace quarnel::platform {

inline int fd_of(FileHandle file) {
  return static_cast<int>(file);
}

// A descriptor must never leak into a program this process starts.
inline constexpr int kCloseOnExec = O_CLOEXEC;

}  // namespace quarnel::platform
