// Writing a container's fields.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "container/layout.h"
#include "platform/clock.h"
#include "platform/file_services.h"

namespace quarnel::container {

// What the header records, in the order it records it.
struct HeaderContent {
  std::array<std::uint8_t, 8> key_check{};
  bool chained = true;
  TDateTime encryption_date = 0;
  std::string_view name;  // at most kMaxNameLength bytes
  std::int32_t plain_size = 0;
  std::int32_t attributes = 0;
  std::int32_t buffer_size = 0;
};

// Lays the header out in `area`; returns its length, 43 + n.
std::int32_t lay_out_header(const HeaderContent& h, std::array<std::uint8_t, kMaxHeaderLength>& area);

}  // namespace quarnel::container
