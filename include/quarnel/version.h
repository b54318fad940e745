// The library's version: the numbers a program was compiled against, as
// macros, and the numbers of the library it runs with, from version(). A
// program linked to a shared library of another minor or patch level sees
// the two differ; the major number names the interface and the library file.
#pragma once

#include <quarnel/export.h>

#include <cstdint>

#define QUARNEL_VERSION_MAJOR 4
#define QUARNEL_VERSION_MINOR 0
#define QUARNEL_VERSION_PATCH 0

namespace quarnel {

struct Version {
  std::int32_t major;
  std::int32_t minor;
  std::int32_t patch;
  friend bool operator==(const Version&, const Version&) = default;
};

// The version of the library this program runs with.
[[nodiscard]] QUARNEL_API Version version() noexcept;

// The same as text, "MAJOR.MINOR.PATCH" ("4.0.0").
[[nodiscard]] QUARNEL_API const char* version_text() noexcept;

}  // namespace quarnel
