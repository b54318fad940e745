// Reading a container in sequence from an open file. A stored length is
// untrusted: it is checked against its limit before it decides how much is
// read, and a short read is a cut-short container, never data.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "container/layout.h"
#include <quarnel/result.h>
#include "platform/clock.h"
#include "platform/file_services.h"

namespace quarnel::container {

using platform::FileHandle;

// True when all `count` bytes could be read into `area`.
bool read_exact(FileHandle in, void* area, std::int32_t count);

// One little-endian 32-bit field; false when the file ends inside it.
bool read_le32(FileHandle in, std::int32_t& value);

// Reads 8 bytes; true when they are the signature.
bool read_signature(FileHandle in);

// The 257-byte name area: up to 256 name bytes and a terminating zero.
struct NameArea {
  std::array<char, kMaxNameLength + 1> bytes{};
  std::int32_t length = 0;  // the stored name length n
  // The name up to its first zero byte.
  std::string text() const;
};

// Reads the name length and the name. NameLengthOutOfRange for a length
// outside 0..256 (nothing more is read), HeaderCutShort if the file ends first.
Result read_name(FileHandle in, NameArea& name);

// The header fields after the key check, as stored.
struct HeaderFields {
  bool chained = false;  // the mode tag is exactly "CBC"
  TDateTime encryption_date = 0;
  NameArea name;
  std::int32_t plain_size = 0;
  std::int32_t attributes = 0;
  std::int32_t buffer_size = 0;
};

// Reads from the mode tag to the buffer size field. All or nothing: Ok, or
// HeaderCutShort / NameLengthOutOfRange with `fields` partly filled.
Result read_header_fields(FileHandle in, HeaderFields& fields);

// The start of a chunk record.
enum class ChunkStart {
  Length,      // a length was read into `length`
  EndOfFile,   // not one byte of a length was left: the records have ended
  CutShort,    // the file ends inside the length field
};
ChunkStart read_chunk_length(FileHandle in, std::int32_t& length);

// Everything the header says, for inspecting a container without its key.
struct ContainerHeader {
  std::array<std::uint8_t, 8> key_check{};
  HeaderFields fields;
  std::int64_t container_size = 0;
};

// Opens `path` and reads its header: Ok, CannotOpenInput, NotAContainer,
// WrongKey (the file ends inside the key check), HeaderCutShort or
// NameLengthOutOfRange. The buffer size is reported as stored, not tested.
Result read_container_header(const std::string& path, ContainerHeader& header);

}  // namespace quarnel::container
