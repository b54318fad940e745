// A container's header read without the key, for any caller.
#include <quarnel/container_info.h>
#include <quarnel/result.h>

#include "container/reader.h"
#include "platform/system_error.h"

namespace quarnel {

std::int32_t read_container_info(const std::string& path, ContainerInfo& info) {
  const platform::SavedSystemError outer;  // the caller's record stays as it was
  container::ContainerHeader h;
  Result r = container::read_container_header(path, h);
  // No key is tested here: a key check that is not all there is a header cut short.
  if (r == WrongKey) r = HeaderCutShort;
  info = {};
  info.chained = h.fields.chained;
  info.encryption_date = h.fields.encryption_date;
  info.stored_name = h.fields.name.text();
  info.plain_size = h.fields.plain_size;
  info.attributes = h.fields.attributes;
  info.buffer_size = h.fields.buffer_size;
  info.container_size = h.container_size;
  info.system_error = r == CannotOpenInput ? platform::recorded_system_error() : 0;
  return r;
}

}  // namespace quarnel
