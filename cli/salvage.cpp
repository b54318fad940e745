#include "cli/salvage.h"

#include <quarnel/container_info.h>
#include <quarnel/container_layout.h>
#include <quarnel/result.h>

#include <filesystem>
#include <system_error>

#include "cli/messages.h"

namespace quarnel::cli {

bool is_damage(std::int32_t r) {
  return r == PlainChecksumMismatch || r == CipherChecksumMismatch || r == HeaderCutShort ||
         r == NameLengthOutOfRange || r == ChunkLengthOutOfRange || r == RecordCutShort;
}

std::string salvage_line(std::int32_t r, const TQuarnel& q, const std::string& in, const std::string& left) {
  const bool from_stdin = in == "-";  // read once: where the damage starts is not known
  const std::string what = quoted(from_stdin ? "standard input" : in) + ": " + quarnel::result_message(r);
  if (r == HeaderCutShort || r == NameLengthOutOfRange)
    return what + "; nothing to salvage: the header is damaged";
  std::error_code ec;
  const std::uintmax_t back = left.empty() ? 0 : std::filesystem::file_size(left, ec);
  const std::int64_t plain = q.PlainFileSize();
  const std::string kept = left.empty() ? "; nothing was kept" : " into " + quoted(left);
  const std::string count =
      "; salvaged " + std::to_string(ec ? 0 : back) + " of the " + std::to_string(plain) + " bytes" + kept;
  const bool whole = !ec && static_cast<std::int64_t>(back) == plain && !left.empty();
  if ((r == PlainChecksumMismatch || r == CipherChecksumMismatch) && whole)
    return what + count + "; the checksums do not tell where the damage lies";
  ContainerInfo h;
  if (ec || from_stdin || read_container_info(in, h) != Ok || !readable_buffer_size(h.buffer_size))
    return what + count;
  // A stored name holds no zero byte as a writer records it: its length is the field's.
  const auto name_length = static_cast<std::int64_t>(h.stored_name.size());
  return what + count + "; the damage starts at byte " +
         std::to_string(writer_record_offset(name_length, h.buffer_size, static_cast<std::int64_t>(back))) +
         " of the container";
}

}  // namespace quarnel::cli
