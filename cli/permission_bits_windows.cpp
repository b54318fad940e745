// Windows folders have no permission bits or groups of this kind: a mirrored
// folder is made as the system makes any folder, and stays so.
#include <filesystem>

#include "cli/permission_bits.h"

namespace quarnel::cli {

void note_source_folder(int, const std::string& path, MirroredFolder& folder) {
  std::error_code ec;
  const auto perms = std::filesystem::status(path, ec).permissions();
  folder.mode = ec ? 0777u : static_cast<unsigned>(perms & std::filesystem::perms::mask) & 0777u;
}

bool modes_refused(std::int32_t) {
  return false;  // the component gives a Windows output no bits to refuse
}

bool finish_mirrored_folders(const std::vector<MirroredFolder>&, const std::vector<bool>&, bool,
                             const TreeFolders&) {
  return true;
}

}  // namespace quarnel::cli
