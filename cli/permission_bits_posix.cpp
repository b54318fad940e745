#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "cli/messages.h"
#include "cli/permission_bits.h"

namespace quarnel::cli {
namespace {

// The process's umask, read without changing it where /proc tells it, so
// that no thread ever creates a file under a passing mask.
mode_t creation_mask() {
#ifdef __linux__
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
#endif
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask & 0777;
}

std::string reason(int error) {
  return std::generic_category().message(error);
}

// The final bits of the open folder `fd`, mirrored from `source`; the
// reason of a failure in `why`.
bool finish(int fd, const MirroredFolder& source, mode_t mask, std::string& why) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = reason(errno);
    return false;
  }
  auto bits = static_cast<mode_t>(source.mode & 0777) & ~mask;
  const bool source_group =
      source.group >= 0 && (st.st_gid == static_cast<gid_t>(source.group) ||
                            ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(source.group)) == 0);
  if (source_group) {
    bits |= st.st_mode & S_ISGID;  // inherited from a setgid -O folder, and kept with the source's group
  } else {
    bits &= ~static_cast<mode_t>(S_IRWXG);
  }
  if (::fchmod(fd, bits) != 0) {
    why = reason(errno);
    return false;
  }
  return true;
}

}  // namespace

bool modes_refused(std::int32_t system_error) {
  return system_error == EOPNOTSUPP;
}

void note_source_folder(int source, const std::string& path, MirroredFolder& folder) {
  struct stat st {};
  if ((source >= 0 ? ::fstat(source, &st) : ::stat(path.c_str(), &st)) != 0) {
    folder.mode = 0700;  // nothing known: private
    folder.group = -1;
    return;
  }
  folder.mode = st.st_mode & 0777;
  folder.group = static_cast<std::int64_t>(st.st_gid);
}

bool finish_mirrored_folders(const std::vector<MirroredFolder>& folders, const std::vector<bool>& made,
                             bool reached, const TreeFolders& tree) {
  const mode_t mask = creation_mask();
  bool all = true;
  for (std::size_t i = folders.size(); i-- > 0;) {
    if (i >= made.size() || !made[i]) continue;
    const MirroredFolder& f = folders[i];
    std::string why;
    OpenDescriptor open;
    if (reached) {
      // Made in the folder above it, the first of `tree` being -O's folder.
      const OpenDescriptor at = tree.reach(static_cast<int>(i) + 1, why);
      if (at.is_open()) open.reset(::openat(at.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else {
      open.reset(::open(f.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!open.is_open() && why.empty()) why = reason(errno);
    if (!open.is_open() || !finish(open.fd(), f, mask, why)) {
      print_error(quoted(f.path) + ": cannot give the folder its permission bits: " + why);
      all = false;
    }
  }
  return all;
}

}  // namespace quarnel::cli
