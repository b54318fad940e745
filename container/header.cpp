/*
 * Moves a name between a string and its fixed area.
 */
#include "container/header.h"

#include <algorithm>
#include <cstring>

namespace quarnel::container {

std::string NameArea::text() const {
  // Bytes "ab\0cd" with length 5 give "ab".
  const auto end = std::find(bytes.begin(), bytes.begin() + length, '\0');
  return std::string(bytes.begin(), end);
}

void NameArea::assign(std::string_view name) {
  length = static_cast<std::int32_t>(name.size());
  if (!name.empty()) std::memcpy(bytes.data(), name.data(), name.size());
  // A 256-byte name puts the zero at index 256, the last byte.
  bytes[name.size()] = '\0';
}

}  // namespace quarnel::container
