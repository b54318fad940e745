#include "platform/temporary_name.h"

#include <atomic>
#include <random>

namespace quarnel::platform {

std::string unique_suffix(std::uint64_t process_id) {
  static std::atomic<std::uint64_t> counter{std::random_device{}()};
  std::uint64_t v = counter.fetch_add(0x9E3779B97F4A7C15ull) ^ process_id;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 6; ++i, v /= 36) s += kLetters[v % 36];
  return s;
}

}  // namespace quarnel::platform
