#include "cli/messages.h"

#include <quarnel/result.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "cli/json_output.h"
#include "cli/permission_bits.h"
#include "cli/terminal_progress.h"

namespace quarnel::cli {

std::string result_message(std::int32_t code, const std::string& input, const std::string& output,
                           std::int32_t system_error) {
  // Creating or writing the output is about the output; everything else
  // about the input.
  const bool about_output = code == CannotCreateOutput || code == OutputExists;
  const std::string& concerned = about_output ? output : input;
  // The one refusal the user can work around: cut the file into parts the
  // format can hold and encrypt each of them.
  if (code == InputTooLarge)
    return quoted(concerned) + ": " + quarnel::result_message(code) +
           "; cut it into parts (split -b 2000m) and encrypt the parts";
  if (system_error != 0) {
    const std::string reason = quarnel::system_error_message(system_error);
    if (code == CannotOpenInput) return quoted(concerned) + ": cannot open or read the input: " + reason;
    if (code == CannotCreateOutput && modes_refused(system_error))
      return quoted(concerned) +
             ": not written: its file system sets no permission bits, and those it gives are more open "
             "than the output's (--accept-fs-modes writes it anyway)";
    if (code == CannotCreateOutput)
      return quoted(concerned) + ": cannot create or write the output: " + reason;
    return quoted(concerned) + ": " + quarnel::result_message(code) + ": " + reason;
  }
  if (code == CannotOpenInput) return quoted(concerned) + ": the input changed while it was read";
  return quoted(concerned) + ": " + quarnel::result_message(code);
}

std::string spool_failure_message(const std::string& input, const std::string& folder,
                                  std::int32_t system_error) {
  const std::string where = folder.empty() ? "the temporary folder" : quoted(folder);
  const std::string line = quoted(input) + ": cannot spool to " + where;
  return system_error != 0 ? line + ": " + quarnel::system_error_message(system_error) : line;
}

namespace {

std::atomic<TerminalProgress*> line_writer{nullptr};
std::mutex line_lock;
bool quiet_messages = false;
bool json_messages = false;
thread_local std::string* captured_error = nullptr;

void print_line(const char* prefix, const char* level, const std::string& text) {
  const std::string line =
      json_messages
          ? JsonObject()
                    .object("message", JsonObject().text("level", level).null("file").text("text", text))
                    .str() +
                "\n"
          : std::string("quarnel: ") + prefix + text + "\n";
  const std::lock_guard<std::mutex> hold(line_lock);
  if (TerminalProgress* bar = line_writer.load()) {
    bar->write_line(line);
  } else {
    std::fputs(line.c_str(), stderr);
  }
}

}  // namespace

void set_line_writer(TerminalProgress* bar) {
  const std::lock_guard<std::mutex> hold(line_lock);
  line_writer.store(bar);
}

void set_message_style(bool quiet, bool json) {
  quiet_messages = quiet;
  json_messages = json;
}

bool messages_quiet() {
  return quiet_messages;
}

ErrorCapture::ErrorCapture(std::string& into) : previous_(captured_error) {
  into.clear();
  captured_error = &into;
}

ErrorCapture::~ErrorCapture() {
  captured_error = previous_;
}

void print_error(const std::string& line) {
  if (captured_error != nullptr && captured_error->empty()) *captured_error = line;
  print_line("error: ", "error", line);
}

void print_warning(const std::string& line) {
  if (!quiet_messages) print_line("warning: ", "warning", line);
}

void print_note(const std::string& line) {
  if (!quiet_messages) print_line("", "note", line);
}

void print_requested(const std::string& line) {
  print_line("", "note", line);
}

}  // namespace quarnel::cli
