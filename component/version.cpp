// The library's own version, fixed when it was built.
#include <quarnel/version.h>

#define QUARNEL_TEXT_OF(n) #n
#define QUARNEL_TEXT(n) QUARNEL_TEXT_OF(n)

namespace quarnel {

Version version() noexcept {
  return {QUARNEL_VERSION_MAJOR, QUARNEL_VERSION_MINOR, QUARNEL_VERSION_PATCH};
}

const char* version_text() noexcept {
  return QUARNEL_TEXT(QUARNEL_VERSION_MAJOR) "." QUARNEL_TEXT(QUARNEL_VERSION_MINOR) "." QUARNEL_TEXT(
      QUARNEL_VERSION_PATCH);
}

}  // namespace quarnel
