/*
 * Builds and recognises temporary file names from one set of constants, so a change to the prefix,
 * letters, length or ending reaches both directions together.
 */
#include "platform/temporary_name.h"

#include <atomic>
#include <random>

namespace quarnel::platform {

namespace {

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kPrefix = ".quarnel-";
constexpr std::string_view kEnd = ".tmp";
constexpr std::size_t kSuffixLength = 6;

std::string unique_suffix(std::uint64_t process_id) {
  // One atomic counter serves the whole process, so threads calling at once draw different values.
  static std::atomic<std::uint64_t> counter{std::random_device{}()};
  std::uint64_t v = counter.fetch_add(0x9E3779B97F4A7C15ull) ^ process_id;
  std::string s;
  // Writes base 36 digits, lowest first: v = 37 gives "bbaaaa".
  for (std::size_t i = 0; i < kSuffixLength; ++i, v /= 36) s += kLetters[v % 36];
  return s;
}

}  // namespace

std::string temporary_name(const std::string& folder, std::uint64_t process_id) {
  return folder + std::string(kPrefix) + unique_suffix(process_id) + std::string(kEnd);
}

bool is_temporary_name(std::string_view name) {
  if (name.size() != kPrefix.size() + kSuffixLength + kEnd.size()) return false;
  if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kEnd.size()) != kEnd)
    return false;
  const std::string_view letters = name.substr(kPrefix.size(), kSuffixLength);
  // The array's closing null is left out of the set, or a name with a null byte among its letters
  // would pass.
  return letters.find_first_not_of(std::string_view(kLetters, sizeof kLetters - 1)) == std::string_view::npos;
}

}  // namespace quarnel::platform
