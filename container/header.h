// A container's header as its reader and its writer both see it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "container/layout.h"
#include "platform/clock.h"

namespace quarnel::container {

// The 257-byte name area: up to 256 name bytes and a terminating zero.
struct NameArea {
  std::array<char, kMaxNameLength + 1> bytes{};
  std::int32_t length = 0;  // the stored name length n
  // The name up to its first zero byte.
  std::string text() const;
  // Holds `name` as its n bytes; the caller keeps it to kMaxNameLength.
  void assign(std::string_view name);
};

// What the header records after the signature, in the order it records it.
struct Header {
  std::array<std::uint8_t, 8> key_check{};
  bool chained = false;  // the mode tag is exactly "CBC"
  TDateTime encryption_date = 0;
  NameArea name;
  std::int32_t plain_size = 0;
  std::int32_t attributes = 0;
  std::int32_t buffer_size = 0;
};

}  // namespace quarnel::container
