// What `info` shows of a container: its header's fields in words, read
// without the key.
#pragma once

#include <quarnel/quarnel.h>

#include <cstdint>
#include <string>

namespace quarnel::cli {

// A container's encryption date as local ISO 8601 time with milliseconds,
// or words for a date that is no date.
std::string iso_local_time(TDateTime d);

// Attribute bits in hex, with the words for those set.
std::string attribute_words(std::int32_t a);

// What one container records, on standard output after a blank line when
// `after_another`; its exit status. A failure is reported.
int show_info(const std::string& file, bool after_another);

// The same as one JSON line on standard output; a failure is reported on
// standard error and in its line.
int write_info_json(const std::string& file);

}  // namespace quarnel::cli
