#include "cli/walk.h"

#include <quarnel/container_info.h>
#include <quarnel/file_names.h>
#include <quarnel/result.h>
#include <quarnel/system.h>
#include <quarnel/unfinished_outputs.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <cerrno>

#include "cli/listed_names.h"
#include "cli/messages.h"
#include "cli/open_files.h"
#include "cli/permission_bits.h"
#include "cli/thread_share.h"

namespace quarnel::cli {
namespace fs = std::filesystem;
namespace {

// Deeper than any real tree; a cycle that no link makes (a bind mount of a
// folder inside itself) ends here too.
constexpr int kMostDepth = 256;

std::string with_slash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The same folder under any spelling, for telling whether the output folder
// lies inside a walked one.
std::string resolved_folder(const std::string& name) {
  std::error_code ec;
  auto p = fs::weakly_canonical(fs::absolute(name, ec), ec);
  return with_slash(p.lexically_normal().generic_string());
}

class Walker {
 public:
  Walker(WalkPicks picks, Walk& walk) : picks_(picks), walk_(walk) {}

  // The entries of `folder` (ending in "/"), outputs going to `out` ("" for
  // beside), the mirrored folder `out_index` (-1: -O's folder itself). In a
  // walk through descriptors the folder is open as `open`, and is
  // `tree_index` in the walk's tree.
  void walk(const std::string& folder, const std::string& out, int depth, int open = -1, int tree_index = -1,
            int out_index = -1) {
    if (!enter(folder, depth, open)) return;
    // By paths, the folder is held for the command: its path names it to the end.
    if (std::string why; open < 0 && !walk_.held.hold(folder, depth == 0, why)) {
      print_error(quoted(folder) + ": " + why);
      walk_.files.push_back({folder, "", CannotOpenInput});
      return;
    }
    std::error_code ec;
    const FolderEntries entries = open >= 0 ? list_open_folder(open, ec) : list_folder(folder, ec);
    if (ec) {
      fail(folder, ec);
      return;
    }
    // Where the listing tells whether a name is taken, an output beside
    // its input needs no look-up of its own.
    int listed = -1;
    const bool has_files = std::any_of(entries.begin(), entries.end(),
                                       [](const auto& e) { return fs::is_regular_file(e.second); });
    if (out.empty() && has_files && names_match_exactly(folder)) {
      listed = static_cast<int>(walk_.listed.size());
      walk_.listed.emplace_back(folder, entries);
    }
    for (const auto& [name, status] : entries) {
      const std::string path = folder + name;
      if (fs::is_symlink(status) || link_beyond_listing(path)) {
        skip(path, "a link, which a walk does not follow", true);
      } else if (fs::is_regular_file(status) && quarnel::is_unfinished_output_name(name)) {
        skip(path, "an unfinished output, of a run going on or of one that was killed", true);
      } else if (fs::is_directory(status)) {
        walk_subfolder(path, name, out, depth, open, tree_index, out_index);
      } else if (fs::is_regular_file(status)) {
        // Whether the command takes it is told once the walk is over (see pick).
        unpicked_.push_back(walk_.files.size());
        WalkedFile file{path, out, -1, true, listed};
        file.folder = tree_index;
        file.leaf = name;
        file.out_mirrored = out_index;
        walk_.files.push_back(std::move(file));
      } else {
        skip(path, "not a regular file", true);
      }
    }
  }

  // The folder `name` at `path`, mirrored under -O's folder when there is
  // one, then walked; in a walk through descriptors it is entered from the
  // folder open now as `open`, through no link.
  void walk_subfolder(const std::string& path, const std::string& name, const std::string& out, int depth,
                      int open, int tree_index, int out_index) {
    const std::string mirrored = out.empty() ? "" : out + name + "/";
    int mirrored_index = -1;
    if (!mirrored.empty()) {
      walk_.folders.push_back({mirrored, kFillingFolderMode, -1, out_index, name});
      mirrored_index = static_cast<int>(walk_.folders.size()) - 1;
    }
    if (open < 0) {
      if (mirrored_index >= 0)
        note_source_folder(-1, path, walk_.folders[static_cast<std::size_t>(mirrored_index)]);
      walk(path + "/", mirrored, depth + 1);
      return;
    }
    // Entered from the folder open now, through no link.
    OpenDescriptor sub(open_folder_in(open, name));
    FileIdentity id;
    if (!sub.is_open() || !identity_of(sub.fd(), id)) {
      fail(path + "/", std::error_code(errno, std::generic_category()));
      return;
    }
    if (mirrored_index >= 0)
      note_source_folder(sub.fd(), path, walk_.folders[static_cast<std::size_t>(mirrored_index)]);
    const int sub_index = walk_.tree.add(tree_index, name, path, id);
    walk(path + "/", mirrored, depth + 1, sub.fd(), sub_index, mirrored_index);
  }

  // Drops the walked files the command does not take, counted as skipped.
  // Each is opened to read its signature: on several threads, for the
  // opening is most of a small file's cost; the order stays the walk's.
  void pick() {
    std::vector<char> taken(unpicked_.size(), 1);
    std::vector<std::string> refused(unpicked_.size());
    // Each thread has up to four files open: the folder, the file, the
    // component's own of it, and one reached on the way.
    constexpr std::size_t kFilesOfAThread = 4;
    const std::size_t besides = kFilesBesides + walk_.tree.roots();
    const std::size_t allowed = allow_open_files(kFilesOfAThread * usable_processors() + besides);
    const std::size_t most = allowed > besides ? (allowed - besides) / kFilesOfAThread : 1;
    on_several_threads(
        unpicked_.size(),
        [&](std::size_t k) {
          WalkedFile& file = walk_.files[unpicked_[k]];
          taken[k] = (file.folder >= 0 ? takes_reached(file, refused[k]) : takes(file)) ? 1 : 0;
        },
        std::max<std::size_t>(most, 1));
    std::vector<bool> dropped(walk_.files.size(), false);
    for (std::size_t k = 0; k < unpicked_.size(); ++k) {
      if (!refused[k].empty()) {
        // Replaced since it was listed: that file fails, in its place.
        WalkedFile& file = walk_.files[unpicked_[k]];
        print_error(cli::quoted(file.input) + ": " + refused[k]);
        file.status = CannotOpenInput;
        continue;
      }
      if (taken[k]) continue;
      dropped[unpicked_[k]] = true;
      skip(walk_.files[unpicked_[k]].input,
           picks_ == WalkPicks::Plain ? "a container, which encrypt does not take" : "not a container",
           false);
    }
    std::vector<WalkedFile> files;
    files.reserve(walk_.files.size());
    for (std::size_t i = 0; i < walk_.files.size(); ++i)
      if (!dropped[i]) files.push_back(std::move(walk_.files[i]));
    walk_.files = std::move(files);
    unpicked_.clear();
  }

 private:
  // A file that cannot be read is taken either way, so that its failure is
  // told. Notes in `file` what the plan would otherwise read again.
  bool takes(WalkedFile& file) const {
    ContainerInfo info;
    const std::int32_t r = read_container_info(file.input, info);
    if (r == CannotOpenInput) return true;
    file.size = info.container_size;
    // A header cut short inside the name gives the part of it that is
    // there to a decryption's plan, which reads it again for that.
    if (r == Ok || r == NameLengthOutOfRange) file.stored_name = std::move(info.stored_name);
    return (r != NotAContainer) == (picks_ == WalkPicks::Containers);
  }

  // As takes, for a file reached through the walk's folders: opened in its
  // folder without following a link or waiting on a FIFO, and read through
  // its descriptor; its identity noted for the run. `refused` tells a file
  // that is no longer what the walk listed.
  bool takes_reached(WalkedFile& file, std::string& refused) const {
    std::string why;
    const OpenDescriptor folder = walk_.tree.reach(file.folder, why);
    const OpenDescriptor in = folder.is_open()
                                  ? open_walked_file(folder.fd(), file.leaf, {}, file.identity, why)
                                  : OpenDescriptor();
    if (!in.is_open()) {
      refused = why;
      return true;
    }
    ContainerInfo info;
    const std::int32_t r = read_container_info(in.name(), info);
    if (r == CannotOpenInput) return true;
    file.size = info.container_size;
    if (r == Ok || r == NameLengthOutOfRange) file.stored_name = std::move(info.stored_name);
    return (r != NotAContainer) == (picks_ == WalkPicks::Containers);
  }

  // Counts a file passed over and keeps its reason; `told` when it is worth
  // a line even without --verbose.
  void skip(const std::string& path, const char* reason, bool told) {
    if (told) print_note("skipped " + quoted(path) + ": " + reason);
    ++walk_.skipped;
    walk_.passed_over.push_back({path, reason, told});
  }

  // False for a folder already on the way down (or too deep): no walk runs forever.
  bool enter(const std::string& folder, int depth, [[maybe_unused]] int open) {
    if (depth > kMostDepth) {
      print_error(quoted(folder) + ": more than " + std::to_string(kMostDepth) +
                  " folders deep; the walk goes no further here");
      walk_.files.push_back({folder, "", CannotOpenInput});
      return false;
    }
#ifndef _WIN32
    struct stat st {};
    const int got = open >= 0 ? ::fstat(open, &st) : ::stat(folder.c_str(), &st);
    if (got == 0 && !seen_.insert({st.st_dev, st.st_ino}).second) {
      print_error(quoted(folder) + ": a folder the walk has already entered; not walked again");
      walk_.files.push_back({folder, "", CannotOpenInput});
      return false;
    }
#endif
    return true;
  }

  void fail(const std::string& folder, const std::error_code& ec) {
    print_error(quoted(folder) + ": cannot read the folder: " + ec.message());
    walk_.files.push_back({folder, "", CannotOpenInput});
  }

  WalkPicks picks_;
  Walk& walk_;
  std::vector<std::size_t> unpicked_;  // the walked files whose signature is still to be read
#ifndef _WIN32
  std::set<std::pair<dev_t, ino_t>> seen_;
#endif
};

}  // namespace

bool make_mirrored_folder(const MirroredFolder& folder, bool& created, std::error_code& ec) {
  ec.clear();
  created = false;
#ifndef _WIN32
  if (::mkdir(folder.path.c_str(), kFillingFolderMode) == 0) return created = true;
  if (errno != EEXIST) {
    ec.assign(errno, std::generic_category());
    return false;
  }
#else
  if (fs::create_directory(folder.path, ec) || ec) return created = !ec;
#endif
  // One there already must be a folder, and no link to one.
  if (fs::is_directory(fs::symlink_status(folder.path, ec)) && !link_beyond_listing(folder.path)) return true;
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return false;
}

bool make_mirrored_folder_in([[maybe_unused]] int in, [[maybe_unused]] const MirroredFolder& folder,
                             [[maybe_unused]] FileIdentity& made, bool& created, std::error_code& ec) {
  ec.clear();
  created = false;
#ifndef _WIN32
  if (::mkdirat(in, folder.name.c_str(), kFillingFolderMode) == 0) {
    created = true;
  } else if (errno != EEXIST) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  // One that was there already must be a folder, and no link to one.
  const OpenDescriptor sub(open_folder_in(in, folder.name));
  if (!sub.is_open() || !identity_of(sub.fd(), made)) {
    ec.assign(errno == ELOOP ? ENOTDIR : errno, std::generic_category());
    made = {};
    return false;
  }
  return true;
#else
  ec = std::make_error_code(std::errc::not_supported);
  return false;
#endif
}

OpenDescriptor open_output_dir([[maybe_unused]] const std::string& dir) {
#ifndef _WIN32
  return OpenDescriptor(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#else
  return {};
#endif
}

std::optional<Walk> walk_files(const std::vector<std::string>& files,
                               const std::optional<std::string>& output_dir, WalkPicks picks,
                               bool recursive) {
  Walk walk;
  const std::string dir = output_dir ? with_slash(*output_dir) : "";
  Walker walker(picks, walk);
  for (const std::string& file : files) {
    std::error_code ec;
    if (file == "-" || !fs::is_directory(fs::symlink_status(file, ec))) {
      // A link named on the command line is followed, as for any FILE.
      if (file == "-" || !fs::is_directory(fs::status(file, ec))) {
        walk.files.push_back({file, dir, -1});
        continue;
      }
    }
    if (!recursive) {
      print_error(quoted(file) + " is a folder; use -r to encrypt, decrypt, verify or rekey what it holds");
      walk.files.push_back({file, "", CannotOpenInput});
      continue;
    }
    const std::string folder = with_slash(file);
    if (output_dir && resolved_folder(*output_dir).rfind(resolved_folder(folder), 0) == 0) {
      print_error(quoted(file) + " holds the output folder " + quoted(*output_dir) +
                  "; a walk never goes into its own output");
      return std::nullopt;
    }
#ifndef _WIN32
    if (!descriptor_walks()) {
      walker.walk(folder, dir, 0);
      continue;
    }
    // The root is held open for the whole command; everything under it is
    // reached from it.
    OpenDescriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.is_open()) {
      print_error(quoted(folder) + ": cannot read the folder: " + std::generic_category().message(errno));
      walk.files.push_back({folder, "", CannotOpenInput});
      continue;
    }
    const int fd = root.fd();
    const int root_index = walk.tree.add_root(std::move(root), file);
    walker.walk(folder, dir, 0, fd, root_index, -1);
#else
    walker.walk(folder, dir, 0);
#endif
  }
  walker.pick();
  return walk;
}

}  // namespace quarnel::cli
