// Reaching a walked file again, after the walk, through the very folders
// the walk listed: each folder is opened inside the one above it, from the
// walk's root held open, never through a link, and checked against what
// the walk saw; a file is opened without following a link or waiting on a
// FIFO, and checked to be the regular file the walk saw. A folder or file
// swapped meanwhile (for a link out of the tree, a FIFO, another file) is
// told, and nothing is read from or written to what took its place.
//
// The library is handed what was opened by the names under /proc by which
// the system reaches open descriptors, so that it opens the same file and
// makes the output in the same folder whatever the paths name by then.
// Where there is no such name (no /proc; Windows) walks go by paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::cli {

// Whether walks reach their files through descriptors (see above).
bool descriptor_walks();

// A file as the system numbers it.
struct FileIdentity {
  std::uint64_t device = 0, file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A folder or file held open; closed with it.
class OpenDescriptor {
 public:
  OpenDescriptor() = default;
  explicit OpenDescriptor(int fd) : fd_(fd) {}
  ~OpenDescriptor() { reset(); }
  OpenDescriptor(OpenDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OpenDescriptor& operator=(OpenDescriptor&& other) noexcept;
  OpenDescriptor(const OpenDescriptor&) = delete;
  OpenDescriptor& operator=(const OpenDescriptor&) = delete;

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void reset(int fd = -1);
  // The name by which the library reaches it: under /proc, and, for a
  // folder, followed by "/" and a name in it.
  std::string name() const;

 private:
  int fd_ = -1;
};

// The folders of a walk (or of the folders it mirrors under -O), each by
// its name in the one above it, with the roots held open.
class TreeFolders {
 public:
  // A root: the folder open as `root`, its path as the messages name it.
  int add_root(OpenDescriptor root, const std::string& path);
  // The folder `name` in folder `parent`, as the walk saw it.
  int add(int parent, const std::string& name, const std::string& path, const FileIdentity& identity);
  // The identity of a folder once it is known (a root's, or one made later).
  void identify(int folder, const FileIdentity& identity) {
    folders_[static_cast<std::size_t>(folder)].id = identity;
  }
  const std::string& path(int folder) const { return folders_[static_cast<std::size_t>(folder)].path; }
  std::size_t size() const { return folders_.size(); }
  std::size_t roots() const { return roots_.size(); }

  // Opens `folder` again from its root, one folder at a time, each one
  // checked against the walk's. Not open on failure, with the reason in
  // `why` (a message's end).
  OpenDescriptor reach(int folder, std::string& why) const;

 private:
  struct Folder {
    int parent = -1;
    int root = -1;  // for a root, its place in roots_
    std::string name, path;
    FileIdentity id;
  };
  std::vector<Folder> folders_;
  std::vector<OpenDescriptor> roots_;
};

// The folder last reached, kept at hand for the next file, which is most
// often in the same folder: only the folders of files running now are open.
class ReachedFolder {
 public:
  explicit ReachedFolder(const TreeFolders& tree) : tree_(tree) {}
  // The open folder, or -1 with the reason in `why`.
  int reach(int folder, std::string& why);
  void forget() {
    held_.reset();
    folder_ = -1;
  }

 private:
  const TreeFolders& tree_;
  int folder_ = -1;
  OpenDescriptor held_;
};

// The name under /proc by which the system reaches the open `fd`.
std::string descriptor_name(int fd);

// Opens the folder `name` in the open folder `in`, following no link, for
// listing it. -1 with errno on failure.
int open_folder_in(int in, const std::string& name);

// The identity of an open file, or of the entry `name` in folder `in` itself
// (no link followed); false when it cannot be told.
bool identity_of(int fd, FileIdentity& id);

// Opens the regular file `name` in the open folder `in` for reading: no link
// followed, no wait on a FIFO or a device, no terminal taken as the
// controlling one; a file that is not a regular file, or (when `expected`
// is known, device not 0) not the one the walk saw, is closed again.
// Not open on failure, with the reason in `why`. `identity` is what it is.
OpenDescriptor open_walked_file(int in, const std::string& name, const FileIdentity& expected,
                                FileIdentity& identity, std::string& why);

}  // namespace quarnel::cli
