// A container's header read without the key, for any caller.
#include <quarnel/container_info.h>
#include <quarnel/container_layout.h>
#include <quarnel/result.h>

#include <fstream>

#include "base/bytes.h"
#include "container/layout.h"
#include "container/reader.h"
#include "platform/system_error.h"

namespace quarnel {
namespace {

bool read_le32_at(std::ifstream& in, std::int64_t at, std::int32_t& value) {
  std::uint8_t b[4];
  in.seekg(at);
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  value = static_cast<std::int32_t>(base::load32_le(b));
  return true;
}

}  // namespace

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

std::int64_t container_length(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::int32_t n = 0, plain = 0, B = 0;
  if (!in || !read_le32_at(in, kNameLengthOffset, n) || n < 0 || n > kMaxNameLength) return -1;
  const std::int64_t fields = kNameOffset + std::int64_t{n};  // plain size, attributes, buffer size
  if (!read_le32_at(in, fields, plain) || !read_le32_at(in, fields + 8, B) || B <= 0) return -1;
  std::int64_t at = fields + 12;
  // A container cut in chunks of B bytes, as writers cut it, ends here; one
  // of that length needs no walk through its records.
  const std::int64_t cut = writer_record_offset(n, B, plain) + kTrailerLength;
  in.seekg(0, std::ios::end);
  if (plain >= 0 && static_cast<std::int64_t>(in.tellg()) == cut) return cut;
  in.clear();
  // The records as the reader takes them, whatever their lengths.
  for (std::int64_t produced = 0; produced != plain;) {
    std::int32_t length = 0;
    if (!read_le32_at(in, at, length) || length < 0 || length > B) return -1;
    at += kRecordLengthField + container::padded_length(length);
    produced += length;
  }
  return at + kTrailerLength;
}

}  // namespace quarnel
