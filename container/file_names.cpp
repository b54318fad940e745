#include <quarnel/file_names.h>
#include <quarnel/unfinished_outputs.h>

#include "container/restored_name.h"
#include "platform/temporary_name.h"

namespace quarnel {

std::string stored_file_name(const std::string& local) {
  return container::stored_form(local);
}

std::string local_file_name(const std::string& stored) {
  return container::local_form(stored);
}

// DecryptFile names its output through this same call when it is given no output name.
std::string restored_file_name(const std::string& container, const std::string& stored) {
  return container::restored_name_beside(container, stored);
}

bool is_unfinished_output_name(const std::string& name) {
  return platform::is_temporary_name(name);
}

}  // namespace quarnel
