// The progress sinks that the component moves during a file operation. A
// bar only ever gets Position; showing, hiding and the range (0 to 100)
// belong to whoever owns the real bar. A byte sink gets the plain bytes
// done, for a caller that shows counts, rates or the time left.
#pragma once

#include <quarnel/export.h>

#include <cstdint>

class QUARNEL_API TProgressBar {
 public:
  virtual ~TProgressBar() = default;
  // A decryption can set a position above 100; a bar shows that as full.
  virtual void Position(std::int32_t value) = 0;
};

class QUARNEL_API TByteProgress {
 public:
  virtual ~TByteProgress() = default;
  // After each chunk written and once at the end of a file operation, on
  // the thread that called it: `done` plain bytes of `total` (the plain
  // size the operation knows: the input's for an encryption, the recorded
  // one for a decryption). `done` only grows within one operation; a
  // damaged container may stop short of `total` or pass it.
  virtual void PlainBytes(std::int64_t done, std::int64_t total) = 0;
};
