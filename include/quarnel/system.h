// What the component takes from the system it runs on: the processors
// that ThreadCount 0 uses, and the folder where a stream is spooled.
#pragma once

#include <quarnel/export.h>

#include <string>

namespace quarnel {

// The processors this process may run on: the CPUs of its affinity mask,
// fewer under a CPU quota (a Linux cgroup's cpu.max). Never below 1. This is
// what ThreadCount 0 takes.
[[nodiscard]] QUARNEL_API unsigned usable_processors();

// The folder where a stream of unknown length is spooled (see
// TQuarnel::EncryptStream): TMPDIR when it is set and not empty, else /tmp;
// on Windows the system's temporary folder (TMP, TEMP), "" when the system
// cannot tell. For naming it where a spool failed (TQuarnel::SpoolFailed).
[[nodiscard]] QUARNEL_API std::string spool_folder();

}  // namespace quarnel
