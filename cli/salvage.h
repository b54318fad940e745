// What a decryption with --salvage gave back from a damaged container.
#pragma once

#include <quarnel/quarnel.h>

#include <cstdint>
#include <string>

namespace quarnel::cli {

// Whether --salvage has something to say about the result `r`.
bool is_damage(std::int32_t r);

// The line for a damaged container `in` ("-" for standard input) decrypted
// with --salvage, after
// the operation: the result's words, how many of the stored plain bytes
// came back into `left` ("" for none), and where in the container the
// damage starts when that is known.
std::string salvage_line(std::int32_t r, const TQuarnel& q, const std::string& in, const std::string& left);

// The lines of a container file `in` salvaged into `left` ("" for
// nowhere): the result's words, how many of the `plain_size` bytes came
// back, where the damage starts, then one line for each hole.
void print_salvage(std::int32_t r, const std::string& in, const std::string& left, std::int64_t plain_size,
                   const SalvageOutcome& outcome);

}  // namespace quarnel::cli
