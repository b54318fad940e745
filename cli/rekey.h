// quarnel rekey: what the file commands' run needs beyond a decryption's:
// both keys, the refusals of a container that is not to be replaced, and
// what the new container takes from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/console_key_form.h"

namespace quarnel::cli {

// The old key (a typed text, tried in both of its forms) and the new one.
struct RekeyKeys {
  std::string old_key, new_key;
  RekeyKeys() = default;
  RekeyKeys(const RekeyKeys&) = delete;
  RekeyKeys& operator=(const RekeyKeys&) = delete;
  ~RekeyKeys();
};

// Reads the old key as any command does and the new one from
// --new-key-file or the terminal (asked twice). Nothing when either is
// refused or they key the cipher alike, which has been reported.
// `console` keeps the old key's console code-page form, where it has one.
bool take_rekey_keys(const Options& o, RekeyKeys& keys, ConsoleKeyForm* console);

// Why the container `name` is not rekeyed, "" when nothing stands against
// it. `descriptor` is the file open as the walk reached it, -1 for a FILE
// of the command line (looked at by name); `in_place` when the new
// container is to take its name.
std::string rekey_refusal(const std::string& name, int descriptor, bool in_place, const Options& o);

// The RekeyFile options of the command line.
std::int32_t rekey_options(const Options& o);

}  // namespace quarnel::cli
