// The progress sink that the component moves during a file operation. It
// only ever writes Position; showing, hiding and the range (0 to 100) belong
// to whoever owns the real bar.
#pragma once

#include <quarnel/export.h>

#include <cstdint>

class QUARNEL_API TProgressBar {
 public:
  virtual ~TProgressBar() = default;
  // A decryption can set a position above 100; a bar shows that as full.
  virtual void Position(std::int32_t value) = 0;
};
