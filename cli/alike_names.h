// Two files of one folder whose names a container records alike: one named
// in Latin-1 (caf\xE9) and one in UTF-8 ("café") whose Windows-1252 form,
// the form names are recorded in, is those bytes. Both would restore as
// "café". POSIX only: elsewhere names are no bytes to tell apart.
#pragma once

#include <vector>

#include "cli/file_plan.h"

namespace quarnel::cli {

// An encryption: each file to run whose UTF-8 name records as another
// file's name in its output's folder is marked to record its name in UTF-8
// (FileJob::name_in_utf8), with a warning naming both.
void record_alike_names_apart(std::vector<FileJob>& jobs);

// A decryption restoring under stored names: a container whose stored
// name is not UTF-8 and, read as Windows-1252, restores under the name
// another container's UTF-8 name restores under in the same folder,
// restores under its stored bytes as they stand instead, with a warning.
void restore_alike_names_apart(std::vector<FileJob>& jobs);

}  // namespace quarnel::cli
