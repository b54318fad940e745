// Stored names between systems, and the name under which a container is
// restored when the caller names none.
//
// A container holds its name in 8-bit characters with no mark of their
// encoding. Containers made on Windows hold the ANSI code page of their
// time, mostly Windows-1252; POSIX systems name files in UTF-8. The rule:
// - a system whose names are UTF-8 stores a name in Windows-1252 when
//   every character has a Windows-1252 byte, and otherwise as UTF-8
//   (so an ASCII name is stored as it stands);
// - on restore a valid UTF-8 name is UTF-8, and any other name is
//   Windows-1252;
// - a Windows build whose code page is not UTF-8 stores the name as the
//   system gave it, and restores a UTF-8 name in its code page where
//   every character has a byte there.
#pragma once

#include <string>

#include "container/text_forms.h"

namespace quarnel::container {

// The bytes a container records for the file name `name` of this system.
std::string stored_form(const std::string& name);

// The file name on this system for the recorded bytes `stored`.
std::string local_form(const std::string& stored);

// The stored name is outside input, so it never chooses a folder: only its
// last component (after the last "/" or "\"), in its local form, is used,
// in the folder of the container. "" when there is no usable component: an
// empty one, "." or "..".
std::string restored_name_beside(const std::string& container, const std::string& stored);

}  // namespace quarnel::container
