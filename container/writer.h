// Writing a container's fields.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "container/header.h"
#include "container/layout.h"
#include "platform/clock.h"
#include "platform/file_services.h"

namespace quarnel::container {

// Lays the header out in `area`; returns its length, 43 + n.
std::int32_t lay_out_header(const Header& h, std::array<std::uint8_t, kMaxHeaderLength>& area);

}  // namespace quarnel::container
