// Where a container ends, as a reader takes it: bytes after that (a second
// container appended with cat, say) are ignored by a decryption, which the
// tool says in a warning.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel::cli {

// Where the record that holds plain byte `plain` starts (or, at the plain
// size, where the trailer starts) in a container whose name field is
// `name_length` bytes and whose records were laid out as a writer lays them:
// full chunks of `buffer_size` plain bytes, then at most one shorter one,
// each a chunk length field and its data padded to whole 8-byte blocks.
std::int64_t writer_record_offset(std::int64_t name_length, std::int32_t buffer_size, std::int64_t plain);

// The length of the container at the start of `path`: its header, its
// records for as long as their plain bytes fall short of the plain size,
// and the 8-byte trailer. -1 when the file does not hold that much or a
// chunk length is out of range.
std::int64_t container_end(const std::string& path);

}  // namespace quarnel::cli
