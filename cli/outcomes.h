// The words for how a command's operation ended, beyond a result code's
// own: what the tool can tell of the files involved.
#pragma once

#include <quarnel/quarnel.h>

#include <cstdint>
#include <string>

namespace quarnel::cli {

// The words for a failed operation. A key check that is not all there is no
// wrong key: the file is cut short inside it.
std::string failure_message(std::int32_t r, const std::string& in, const std::string& out,
                            std::int64_t container_size, std::int32_t system_error);

// What a FILE is when it is no regular file, a folder or nothing ("a FIFO",
// "a socket", "a device"); "" otherwise. Its bytes come once, as from a
// pipe, and it has no size to record before they are read.
std::string stream_kind(const std::string& name);

// The words for a failure that the system gave no reason for, where the
// tool can tell one: a read-only output, which --force does not replace; an
// input whose bytes came though its size said there were none (a FIFO).
std::string job_failure_message(std::int32_t r, const std::string& in, const std::string& out,
                                std::int32_t system_error);

// The line for a decryption's outcome; `named` when the caller named the
// output, `output` where it was left (q.OutputFileName(), or the name an
// output took in q.PlaceOutputs()) and `system_error` the system's reason
// of its failure.
void report_decryption(std::int32_t r, const TQuarnel& q, const std::string& in, const std::string& shown,
                       bool named, const std::string& output, std::int32_t system_error);

// Says that `out` exists and is kept; the status of that refusal.
int refuse_existing(const std::string& out);

}  // namespace quarnel::cli
