// quarnel rekey: each container deciphered and enciphered again under a new
// key, record by record in memory, and put in the old one's place.
#pragma once

#include "cli/command_line.h"

namespace quarnel::cli {

int run_rekey(const Options& o);

}  // namespace quarnel::cli
