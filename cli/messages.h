// What the tool says: one line per failure, on stderr, in words.
#pragma once

#include <cstdint>
#include <string>

#include "cli/shown_name.h"

namespace quarnel::cli {

// The words for a result code of a file operation, naming the input or the
// output as the code concerns it, with the system's reason when the
// operation met one (`system_error`, as TQuarnel::SystemError gives it).
// Without one, a failure to read the input is an input that changed while
// it was read.
std::string result_message(std::int32_t code, const std::string& input, const std::string& output,
                           std::int32_t system_error = 0);

// The words for a stream of unknown size that could not be spooled (when
// TQuarnel::SpoolFailed): its spool folder is named, not the output.
std::string spool_failure_message(const std::string& input, const std::string& folder,
                                  std::int32_t system_error);

// One line each on stderr: "quarnel: error: ", "quarnel: warning: ",
// "quarnel: ". Safe from any thread; whole lines never mix.
void print_error(const std::string& line);
void print_warning(const std::string& line);
void print_note(const std::string& line);
// A line the user asked for by an option, shown as a note even with -q.
void print_requested(const std::string& line);

// How messages go out, set before the command runs: `quiet` leaves notes
// and warnings out (errors stay); `json` writes each message as
// {"message": {"level", "file", "text"}}, for a program that reads
// standard error.
void set_message_style(bool quiet, bool json);
bool messages_quiet();

// While it lives, the text (without the prefix) of the first error that
// this thread prints goes into `into` as well: the error of one file's
// outcome, for its JSON line.
class ErrorCapture {
 public:
  explicit ErrorCapture(std::string& into);
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

 private:
  std::string* previous_;
};

// While a progress bar is drawn, lines go above it through the bar.
class TerminalProgress;
void set_line_writer(TerminalProgress* bar);

}  // namespace quarnel::cli
