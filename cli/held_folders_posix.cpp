// POSIX walks reach their folders through descriptors where they can, and a
// listing tells every link apart: no folder is held here.
#include "cli/held_folders.h"

namespace quarnel::cli {

HeldFolders::~HeldFolders() = default;
HeldFolders::HeldFolders(HeldFolders&& other) noexcept = default;
HeldFolders& HeldFolders::operator=(HeldFolders&& other) noexcept = default;

bool HeldFolders::hold(const std::string&, bool, std::string&) {
  return true;
}

HeldInput::~HeldInput() = default;

void HeldInput::release() {}

bool HeldInput::hold(const std::string&, std::string&) {
  return true;
}

bool link_beyond_listing(const std::string&) {
  return false;
}

}  // namespace quarnel::cli
