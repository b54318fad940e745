// For a program that writes files beside others and may be ended by a
// signal: the names the component gives its outputs while they are written,
// and their removal from a signal handler. Not part of <quarnel/quarnel.h>;
// a program includes it when it walks folders or handles signals.
//
// Where the system makes unnamed files (Linux), an output has no name
// until it is complete and neither is needed; elsewhere an output is
// written under a temporary name beside its target.
#pragma once

#include <quarnel/export.h>

#include <string>

namespace quarnel {

// Whether the file name `name` (a last component, no folder) is one the
// component gives an output while it is written, where the system makes no
// unnamed files (".quarnel-" six letters ".tmp"). Such a file belongs to an
// operation running now, or is what a killed one left: a program walking a
// folder for its own inputs passes it by.
[[nodiscard]] QUARNEL_API bool is_unfinished_output_name(const std::string& name);

// Deletes the unfinished outputs of every file operation running in this
// process (the files that would have taken an output name when done), so
// that a program ended by a signal leaves no partial file behind; the
// operations themselves then fail. A file that another thread is just
// creating is waited for (a moment, at most a second) and deleted too, and
// from then on no operation creates a named unfinished file: the program
// is ending. Safe in a POSIX signal handler and in a Windows console
// control handler: it takes no lock, allocates nothing and calls only the
// system's file removal and a short sleep.
QUARNEL_API void remove_unfinished_outputs() noexcept;

}  // namespace quarnel
