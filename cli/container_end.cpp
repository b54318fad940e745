#include "cli/container_end.h"

#include <fstream>

namespace quarnel::cli {
namespace {

constexpr std::int64_t kNameLengthAt = 27;  // after signature, key check, mode tag and date
// The header without its name: signature, key check, mode tag, date, name
// length, plain size, attributes and buffer size.
constexpr std::int64_t kHeaderWithoutName = kNameLengthAt + 16;
constexpr std::int64_t kTrailer = 8;

bool read_le32(std::ifstream& in, std::int64_t at, std::int32_t& value) {
  unsigned char b[4];
  in.seekg(at);
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  value = static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                    std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24);
  return true;
}

}  // namespace

std::int64_t writer_record_offset(std::int64_t name_length, std::int32_t buffer_size, std::int64_t plain) {
  const std::int64_t full = plain / buffer_size, rest = plain % buffer_size;
  return kHeaderWithoutName + name_length + full * (4 + std::int64_t{buffer_size}) +
         (rest == 0 ? 0 : 4 + (rest + 7) / 8 * 8);
}

std::int64_t container_end(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::int32_t n = 0, plain = 0, B = 0;
  if (!in || !read_le32(in, kNameLengthAt, n) || n < 0 || n > 256) return -1;
  const std::int64_t fields = kNameLengthAt + 4 + n;  // plain size, attributes, buffer size
  if (!read_le32(in, fields, plain) || !read_le32(in, fields + 8, B) || B <= 0) return -1;
  std::int64_t at = fields + 12;
  // A container cut in chunks of B bytes, as writers cut it, ends here; one
  // of that length needs no walk through its records.
  const std::int64_t cut = writer_record_offset(n, B, plain) + kTrailer;
  in.seekg(0, std::ios::end);
  if (plain >= 0 && static_cast<std::int64_t>(in.tellg()) == cut) return cut;
  in.clear();
  // The records as the reader takes them, whatever their lengths.
  for (std::int64_t produced = 0; produced != plain;) {
    std::int32_t length = 0;
    if (!read_le32(in, at, length) || length < 0 || length > B) return -1;
    at += 4 + (std::int64_t{length} + 7) / 8 * 8;
    produced += length;
  }
  return at + kTrailer;
}

}  // namespace quarnel::cli
