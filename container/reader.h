// Reading a container in sequence from a byte source. A stored length is
// untrusted: it is checked against its limit before it decides how much is
// read, and a short read is a cut-short container, never data.
#pragma once

#include <quarnel/byte_stream.h>
#include <quarnel/result.h>

#include <array>
#include <cstdint>
#include <string>

#include "container/header.h"
#include "container/layout.h"
#include "platform/clock.h"
#include "platform/file_services.h"

namespace quarnel::container {

// True when all `count` bytes could be read into `area`.
bool read_exact(ByteSource& in, void* area, std::int32_t count);

// One little-endian 32-bit field; false when the file ends inside it.
bool read_le32(ByteSource& in, std::int32_t& value);

// Reads 8 bytes; true when they are the signature.
bool read_signature(ByteSource& in);

// Reads the name length and the name. NameLengthOutOfRange for a length
// outside 0..256 (nothing more is read), HeaderCutShort if the file ends first.
Result read_name(ByteSource& in, NameArea& name);

// Reads from the mode tag to the buffer size field. All or nothing: Ok, or
// HeaderCutShort / NameLengthOutOfRange with `fields` partly filled. The key
// check is left as it is.
Result read_header_fields(ByteSource& in, Header& fields);

// Everything the header says, for inspecting a container without its key.
struct ContainerHeader {
  Header fields;
  std::int64_t container_size = 0;
};

// Opens `path` and reads its header: Ok, CannotOpenInput, NotAContainer,
// WrongKey (the file ends inside the key check), HeaderCutShort or
// NameLengthOutOfRange. The buffer size is reported as stored, not tested.
Result read_container_header(const std::string& path, ContainerHeader& header);

}  // namespace quarnel::container
