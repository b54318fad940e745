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
  // With no output, ec stays clear and the count is 0.
  const std::uintmax_t back = left.empty() ? 0 : std::filesystem::file_size(left, ec);
  const std::int64_t plain = q.PlainFileSize();
  const std::string kept = left.empty() ? "; nothing was kept" : " into " + quoted(left);
  const std::string count =
      "; salvaged " + std::to_string(ec ? 0 : back) + " of the " + std::to_string(plain) + " bytes" + kept;
  // Every byte came back yet a checksum differs, so the length gives no hint of the place.
  const bool whole = !ec && static_cast<std::int64_t>(back) == plain && !left.empty();
  if ((r == PlainChecksumMismatch || r == CipherChecksumMismatch) && whole)
    return what + count + "; the checksums do not tell where the damage lies";
  ContainerInfo h;
  // The header is read again by name, which standard input does not allow.
  if (ec || from_stdin || read_container_info(in, h) != Ok || !readable_buffer_size(h.buffer_size))
    return what + count;
  // A stored name holds no zero byte as a writer records it: its length is the field's.
  const auto name_length = static_cast<std::int64_t>(h.stored_name.size());
  // The number of bytes saved serves as the plain position to look up in the container.
  return what + count + "; the damage starts at byte " +
         std::to_string(writer_record_offset(name_length, h.buffer_size, static_cast<std::int64_t>(back))) +
         " of the container";
}

void print_salvage(std::int32_t r, const std::string& in, const std::string& left, std::int64_t plain_size,
                   const SalvageOutcome& outcome) {
  std::string line = quoted(in) + ": " + quarnel::result_message(r);
  if (r == HeaderCutShort || r == NameLengthOutOfRange) {
    print_error(line + "; nothing to salvage: the header is damaged");
    return;
  }
  line += "; salvaged " + std::to_string(left.empty() ? 0 : outcome.Salvaged) + " of the " +
          std::to_string(plain_size) + " bytes" +
          (left.empty() ? "; nothing was kept" : " into " + quoted(left));
  if (outcome.DamageAt < 0) {
    if (!left.empty() && outcome.Salvaged == plain_size)
      line += "; the checksums do not tell where the damage lies";
    print_error(line);
    return;
  }
  line += "; the damage starts at byte " + std::to_string(outcome.DamageAt) + " of the container";
  if (!outcome.WriterLayout && r != RecordCutShort) {
    line += "; the records after it are not in this writer's layout, so nothing past it was kept";
  } else if (!outcome.PastDamage && !left.empty()) {
    line += "; the output cannot be written at offsets, so nothing past it was kept";
  } else if (outcome.PastDamage) {
    line += "; " + std::to_string(outcome.Holes.size()) + (outcome.Holes.size() == 1 ? " hole" : " holes") +
            " in its place";
  }
  print_error(line);
  if (!outcome.PastDamage) return;
  for (const SalvageHole& h : outcome.Holes) {
    print_note(quoted(in) + ": hole of " + std::to_string(h.PlainLength) + " bytes at plain byte " +
               std::to_string(h.PlainOffset) + ", record at container byte " +
               std::to_string(h.ContainerOffset) +
               (h.Repaired ? ": repaired, only its chunk length was bad" : ": zeros in the output"));
  }
}

}  // namespace quarnel::cli
