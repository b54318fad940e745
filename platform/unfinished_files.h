// Temporary files that an operation has created and not yet renamed or
// removed. A program that is interrupted (Ctrl-C, a termination signal)
// runs no destructor, so it calls remove_unfinished_files() from its signal
// handler and leaves no partial output behind.
#pragma once

#include <string>

namespace quarnel::platform {

// Remembers `name` until forget_unfinished() with the slot it returns. Up
// to 64 names at a time, as many as the tool runs files at once; beyond
// that a name is not remembered and the slot is -1. Only the thread that
// noted a name forgets it, by its slot, so a slot is never read while
// another thread fills it.
int note_unfinished(const std::string& name);
void forget_unfinished(int slot);

// Deletes every remembered file. Safe in a POSIX signal handler: it takes
// no lock, allocates nothing and calls only unlink.
void remove_unfinished_files();

}  // namespace quarnel::platform
