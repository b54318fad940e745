// What a folder's file system ignores in names, asked of the file system
// itself: a probe made under one spelling and looked up under another.
#pragma once

#include <optional>
#include <string>

#include "cli/name_folding.h"

namespace quarnel::cli {

// Makes an empty probe folder in `folder` (which exists) under a name of its
// own, looks it up with the case of one letter changed and, made again
// under a precomposed letter, decomposed; removes it each time. None when
// no probe could be made there (a folder that cannot be written, say); a
// probe of the precomposed letter alone that cannot be made counts as
// normalised. Interrupts wait while a probe exists, so none is left behind.
std::optional<NameFolding> probe_name_folding(const std::string& folder);

}  // namespace quarnel::cli
