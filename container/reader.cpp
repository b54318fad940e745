// Sequential, bounded reads of a container's fields.
#include "container/reader.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "container/checked_source.h"
#include "container/file_stream.h"

namespace quarnel::container {

// A read that stops short counts as a failure, even though part of `area` may already be
// overwritten.
bool read_exact(ByteSource& in, void* area, std::int32_t count) {
  return in.Read(area, count) == count;
}

bool read_le32(ByteSource& in, std::int32_t& value) {
  std::uint8_t b[4];
  if (!read_exact(in, b, 4)) return false;
  value = static_cast<std::int32_t>(base::load32_le(b));
  return true;
}

bool read_signature(ByteSource& in) {
  std::array<std::uint8_t, 8> b{};
  return read_exact(in, b.data(), 8) && b == kSignature;
}

Result read_name(ByteSource& in, NameArea& name) {
  name = {};
  std::int32_t n;
  if (!read_le32(in, n)) return HeaderCutShort;
  // The length is signed, so stored bytes FF FF FF FF read as -1 and are refused here, before they
  // could serve as a read size.
  if (n < 0 || n > kMaxNameLength) return NameLengthOutOfRange;
  if (!read_exact(in, name.bytes.data(), n)) return HeaderCutShort;
  name.length = n;
  // With n at its limit of 256 this writes index 256, so the byte area needs one place more than
  // kMaxNameLength.
  name.bytes[static_cast<std::size_t>(n)] = '\0';
  return Ok;
}

Result read_header_fields(ByteSource& in, Header& fields) {
  std::array<std::uint8_t, 3> tag{};
  std::uint8_t date[8];
  if (!read_exact(in, tag.data(), 3) || !read_exact(in, date, 8)) return HeaderCutShort;
  fields.chained = tag == kChainedTag;
  fields.encryption_date = base::load_double_le(date);
  if (const Result r = read_name(in, fields.name); r != Ok) return r;
  if (!read_le32(in, fields.plain_size) || !read_le32(in, fields.attributes) ||
      !read_le32(in, fields.buffer_size))
    return HeaderCutShort;
  return Ok;
}

Result read_container_header(const std::string& path, ContainerHeader& header) {
  const platform::FileHandle handle = platform::open_for_reading(path);
  if (handle == platform::kInvalidHandle) return CannotOpenInput;
  header = {};
  header.container_size = platform::size(handle);
  FileSource file(handle, header.container_size);
  // A read that fails tells nothing of what the file holds: the file
  // cannot be read, which is never "not a container" or "cut short".
  CheckedSource in(file);
  Result r = Ok;
  if (!read_signature(in)) {
    r = NotAContainer;
  } else if (!read_exact(in, header.fields.key_check.data(), 8)) {
    r = WrongKey;
  } else {
    r = read_header_fields(in, header.fields);
  }
  if (in.failed()) r = CannotOpenInput;
  platform::close(handle);
  return r;
}

}  // namespace quarnel::container
