// The process as the caller left it: standard descriptors that may be
// closed, signals that may be ignored.
#pragma once

namespace quarnel::cli {

// Run first. A closed standard input, output or error is opened on the null
// device, so that no file the tool opens takes its number (a container
// written to "standard output" that is really the input, error lines
// written into an output); whether it was closed is kept for
// standard_stream_closed. SIGXFSZ is ignored, so that a file size limit
// fails the one write that passes it (EFBIG) instead of ending the command.
void take_standard_streams();

// True when descriptor `fd` (0, 1 or 2) was closed when the tool started.
bool standard_stream_closed(int fd);

}  // namespace quarnel::cli
