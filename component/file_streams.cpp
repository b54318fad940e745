// The public file services around the file sources and sinks, over the
// platform's own.
#include <quarnel/file_streams.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/file_services.h"
#include "platform/system_error.h"

namespace quarnel {

namespace pf = platform;

FileHandle open_input_file(const std::string& name, std::int32_t* system_error) {
  const pf::SavedSystemError outer;  // the caller's record stays as it was
  const FileHandle file = pf::open_for_reading(name);
  if (system_error != nullptr) *system_error = file == kInvalidHandle ? pf::recorded_system_error() : 0;
  return file;
}

bool close_file(FileHandle file) {
  return pf::close(file);
}

std::int64_t file_size(FileHandle file) {
  return pf::size(file);
}

bool positioned_file(FileHandle file) {
  return pf::positioned(file);
}

FileHandle descriptor_handle(int fd) {
#ifdef _WIN32
  _setmode(fd, _O_BINARY);
  return static_cast<FileHandle>(_get_osfhandle(fd));
#else
  return fd;
#endif
}

bool same_file(FileHandle file, const std::string& name) {
  return pf::same_file(file, name);
}

std::int32_t file_attributes(const std::string& name) {
  return pf::attributes(name);
}

bool output_name_taken(const std::string& name, bool follow_links) {
  return pf::output_name_taken(name, follow_links);
}

std::string folder_of(const std::string& name) {
  return pf::folder_of(name);
}

}  // namespace quarnel
