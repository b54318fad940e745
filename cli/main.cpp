// quarnel: encrypt, decrypt and inspect containers from the command line.
#include <quarnel/version.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/file_commands.h"
#include "cli/guess.h"
#include "cli/messages.h"
#include "cli/standard_streams.h"

int main(int argc, char** argv) {
  using namespace quarnel::cli;
  take_standard_streams();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = parse_command_line(args, error);
  if (!options) {
    print_error(error + " (see quarnel --help)");
    return kUsageError;
  }
  set_message_style(options->quiet, options->progress == ProgressMode::Json);
  switch (options->command) {
    case Command::Help: {
      const std::optional<std::string> text = help_text(options->help_topic);
      if (!text) {
        print_error("no help for \"" + options->help_topic + "\" (see quarnel --help)");
        return kUsageError;
      }
      std::fputs(text->c_str(), stdout);
      return 0;
    }
    case Command::Version:
      std::printf("quarnel %s\n", quarnel::version_text());
      return 0;
    case Command::Encrypt:
      return run_encrypt(*options);
    case Command::Decrypt:
      return run_decrypt(*options);
    case Command::Verify:
      return run_verify(*options);
    case Command::Info:
      if (standard_stream_closed(1)) {
        print_error("standard output is closed; there is nowhere to show what the container records");
        return 2;
      }
      return run_info(*options);
    case Command::Guess:
      return run_guess(*options);
    case Command::Rekey:
      return run_files(*options, Work::Rekey);
  }
  return kUsageError;
}
