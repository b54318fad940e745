// File names between a container and this system.
//
// A container records the name of the file it was made from in 8-bit
// characters with no mark of their encoding. Containers made on Windows
// hold the ANSI code page of their time, mostly Windows-1252; POSIX systems
// name files in UTF-8. These are the rules the file operations use, so that
// a tool or a window can show, propose or restore the same names:
// - stored_file_name: a system whose names are UTF-8 records a name in
//   Windows-1252 when every character has a Windows-1252 byte, and
//   otherwise as UTF-8 (an ASCII name is stored as it stands);
// - local_file_name: a stored name that is valid UTF-8 reads as UTF-8, any
//   other as Windows-1252, so every stored byte gets a character and none
//   is replaced; a Windows build whose code page is not UTF-8 records names
//   as the system gives them and reads a UTF-8 name in its code page where
//   every character has a byte there.
// A local name may still hold characters that cannot be seen (control
// characters such as U+0081, read from a Windows-1252 byte the code page
// leaves unassigned); a program that shows or proposes such a name should
// mark them.
#pragma once

#include <quarnel/export.h>

#include <string>

namespace quarnel {

// The bytes a container records for the file name `local` of this system.
[[nodiscard]] QUARNEL_API std::string stored_file_name(const std::string& local);

// The file name on this system for the recorded bytes `stored`.
[[nodiscard]] QUARNEL_API std::string local_file_name(const std::string& stored);

// The name under which DecryptFile restores the container `container`,
// whose stored name is `stored`, when no output is named: the last
// component of the stored name (after its last "/" or "\"), in its local
// form, in the folder of the container ("" for a container in the current
// folder gives a bare name). A stored name is outside input, so it never
// chooses the folder. "" when there is no usable last component: an empty
// one, "." or "..".
[[nodiscard]] QUARNEL_API std::string restored_file_name(const std::string& container,
                                                         const std::string& stored);
}  // namespace quarnel
