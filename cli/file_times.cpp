#include "cli/file_times.h"

#include <filesystem>
#include <system_error>

namespace quarnel::cli {

void copy_modification_time(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (to.empty() || !fs::is_regular_file(fs::symlink_status(to, ec))) return;
  const auto when = fs::last_write_time(from, ec);
  if (!ec) fs::last_write_time(to, when, ec);
}

}  // namespace quarnel::cli
