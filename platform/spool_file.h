// A temporary file that holds an input of unknown length until its length
// is known. It has no name where the system allows that (an unnamed file in
// the temporary folder); otherwise its name is removed before anything is
// written to it, or it is deleted when its handle closes, so that it is gone
// on every path out of the program, a crash included.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_services.h"

namespace quarnel::platform {

// The folder the spool file goes in: TMPDIR when it is set and not empty,
// else /tmp (Windows: the system's temporary folder, from TMP or TEMP).
std::string spool_folder();

// Creates the spool file in spool_folder(),
// open for reading and writing, readable by the owner only; kInvalidHandle
// when it cannot be made.
FileHandle create_spool_file();

// Puts the reading and writing position back at the start of the file.
bool rewind(FileHandle file);

}  // namespace quarnel::platform
