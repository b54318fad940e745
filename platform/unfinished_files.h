// Temporary files that an operation has created and not yet renamed or
// removed. A program that is interrupted (Ctrl-C, a termination signal)
// runs no destructor, so it calls remove_unfinished_files() from its signal
// handler and leaves no partial output behind.
#pragma once

#include <string>

namespace quarnel::platform {

// Remembers `name` until forget_unfinished() with the slot it returns. Up
// to 4160 names at a time, as many as the tool has at once (64 files being
// written and 4096 outputs waiting for their passes); beyond that, or when
// no memory is left for its copy, a name is not remembered and the slot is
// -1. The slot is forgotten once, by whoever holds the file then.
int note_unfinished(const std::string& name);
void forget_unfinished(int slot);

// Around the creation of a named file and its note, with the thread's
// interrupts held: begin_naming() is false while remove_unfinished_files()
// runs (then no file is made), and that waits for every naming begun
// before it, so that no thread can make a name it then never sees.
bool begin_naming();
void end_naming();

// Deletes every remembered file, once the names in the making are noted.
// Safe in a POSIX signal handler: it takes no lock, allocates nothing and
// calls only nanosleep and unlink. From then on no named file is made (the
// process is ending: a file made while the signal is raised again would be
// left), until accept_unfinished_files_again().
void remove_unfinished_files();
void accept_unfinished_files_again();

}  // namespace quarnel::platform
