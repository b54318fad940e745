// What a program that uses the component asks of the system it runs on.
#pragma once

#include <quarnel/date_time.h>
#include <quarnel/export.h>

#include <string>

namespace quarnel {

// The processors this process may run on: the CPUs of its affinity mask,
// fewer under a CPU quota (a Linux cgroup's cpu.max). Never below 1. This is
// what ThreadCount 0 takes.
[[nodiscard]] QUARNEL_API unsigned usable_processors();

// The local date and time now, as the day count a container records.
[[nodiscard]] QUARNEL_API TDateTime current_date_time();

// The folder where a stream of unknown length is spooled (see
// TQuarnel::EncryptStream): TMPDIR when it is set and not empty, else /tmp;
// on Windows the system's temporary folder (TMP, TEMP), "" when the system
// cannot tell. For naming it where a spool failed (TQuarnel::SpoolFailed).
[[nodiscard]] QUARNEL_API std::string spool_folder();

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
