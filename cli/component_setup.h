// The component that runs one file or stream of a command.
#pragma once

#include <quarnel/quarnel.h>

#include <cstdint>
#include <string>

#include "cli/command_line.h"

namespace quarnel::cli {

// Sets up a component for one file of a command: its key (a typed text,
// by the component's key rule), threads and
// replacement rule, and the mode and chunk size of an encryption (a
// decryption takes both from the container's header).
void set_up(TQuarnel& q, const Options& o, const std::string& key, std::int32_t threads);

// Warns when the component's key is weak.
void warn_of_weak_key(const TQuarnel& q);

}  // namespace quarnel::cli
