// The folders of a walk that goes by paths, held open for the whole
// command where the system lets an open folder pin its name: on Windows a
// folder open without delete sharing cannot be renamed, removed or replaced
// by a link or a junction, so the paths of a walk keep naming the folders
// it listed. Elsewhere walks go through descriptors (see tree_access.h),
// and holding is nothing.
#pragma once

#include <string>
#include <vector>

namespace quarnel::cli {

class HeldFolders {
 public:
  HeldFolders() = default;
  ~HeldFolders();
  HeldFolders(HeldFolders&& other) noexcept;
  HeldFolders& operator=(HeldFolders&& other) noexcept;
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

  // Holds `folder` open. `named` for a folder the caller named, which may be
  // reached through a link, as any name the caller gives; otherwise the
  // folder itself must be no link (a reparse point on Windows). False with
  // the reason (a message's end) when it cannot be held.
  bool hold(const std::string& folder, bool named, std::string& why);

 private:
  std::vector<void*> held_;
};

// A file of a walk by paths, held open for its operation where the system
// lets an open file pin its name and its bytes: on Windows it is opened as
// itself (a reparse point not followed, and refused) without write or
// delete sharing, so that until the operation ends it is the file the walk
// listed and nobody writes it. Nothing elsewhere.
class HeldInput {
 public:
  HeldInput() = default;
  ~HeldInput();
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;

  // False with the reason (a message's end) when it cannot be held as such.
  bool hold(const std::string& path, std::string& why);
  // Lets it go, once its operation has read it.
  void release();

 private:
  void* held_ = nullptr;
};

// Whether the entry `path` of a listing is a link that the listing read as
// what it leads to: on Windows a reparse point (a symbolic link, a junction),
// which std::filesystem takes for its target. False elsewhere, where the
// listing tells links apart.
bool link_beyond_listing(const std::string& path);

}  // namespace quarnel::cli
