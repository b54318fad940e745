#include "cli/info.h"

#include <quarnel/container_info.h>
#include <quarnel/result.h>
#include <quarnel/system.h>

#include <cinttypes>
#include <cstdio>

#include "cli/json_results.h"
#include "cli/messages.h"
#include "cli/outcomes.h"

namespace quarnel::cli {

std::string iso_local_time(TDateTime d) {
  const auto t = quarnel::decode_date_time(d);
  if (!t) return "not a valid date (" + std::to_string(d) + ")";
  char s[40];
  std::snprintf(s, sizeof s, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t->year, t->month, t->day, t->hour,
                t->minute, t->second, t->millisecond);
  return s;
}

std::string attribute_words(std::int32_t a) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08" PRIx32, static_cast<std::uint32_t>(a));
  std::string words;
  // Windows-made containers also carry hidden, system and archive.
  if (a & AttrReadOnly) words += ", read-only";
  if (a & AttrHidden) words += ", hidden";
  if (a & AttrSystem) words += ", system";
  if (a & AttrDirectory) words += ", directory";
  if (a & AttrArchive) words += ", archive";
  if (a & AttrNormal) words += ", normal";
  return std::string(hex) + (words.empty() ? "" : " (" + words.substr(2) + ")");
}

int write_info_json(const std::string& file) {
  ContainerInfo f;
  const std::int32_t r = read_container_info(file, f);
  if (r != Ok) {
    std::string error;
    {
      const ErrorCapture capture(error);
      print_error(failure_message(r, file, "", f.container_size, f.system_error));
    }
    write_json_line(info_failure(file, r, error));
    return r;
  }
  write_json_line(info_result(file, f));
  return Ok;
}

int show_info(const std::string& file, bool after_another) {
  ContainerInfo f;
  const std::int32_t r = read_container_info(file, f);
  if (r != Ok) {
    print_error(failure_message(r, file, "", f.container_size, f.system_error));
    return r;
  }
  const bool size_ok = readable_buffer_size(f.buffer_size);
  // The name in this system's characters, as a restore would write it; an
  // older container may hold folders too, of which a restore uses none.
  const std::string name = quarnel::local_file_name(f.stored_name);
  const std::string restored = quarnel::restored_file_name("", f.stored_name);
  if (after_another) std::printf("\n");
  std::printf("file:        %s\n", cli::quoted(file).c_str());
  std::printf("name:        %s\n", cli::quoted(name).c_str());
  if (restored != name)
    std::printf("restores as: %s\n",
                restored.empty() ? "(no usable name; decrypt needs -o)" : cli::quoted(restored).c_str());
  std::printf("encrypted:   %s (local time)\n", iso_local_time(f.encryption_date).c_str());
  std::printf("mode:        %s\n", f.chained ? "CBC (chained)" : "plain");
  std::printf("plain size:  %" PRId32 " bytes\n", f.plain_size);
  std::printf("buffer size: %" PRId32 " bytes%s\n", f.buffer_size,
              size_ok ? "" : " (out of range: cannot be decrypted)");
  std::printf("attributes:  %s\n", attribute_words(f.attributes).c_str());
  std::printf("container:   %" PRId64 " bytes\n", f.container_size);
  return Ok;
}

}  // namespace quarnel::cli
