#include "container/restored_name.h"

#include "platform/file_services.h"

namespace quarnel::container {

std::string restored_name_beside(const std::string& container, const std::string& stored) {
  const auto cut = stored.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? stored : stored.substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return {};
#ifdef _WIN32
  if (last.find(':') != std::string::npos) return {};  // a drive or a stream, not a file name
#endif
  return platform::folder_of(container) + last;
}

}  // namespace quarnel::container
