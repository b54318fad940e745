// Removing an input once its output is safe (--remove-input): only when
// the output has its name, it and its folder are on the device, and (with
// --check, always for a decryption) it was read back from the device and
// matched what was written; and only when the input is still the file that
// was read, unchanged, and has no other name. Its name is removed from the
// folder held open; nothing is overwritten, so copies of the data may
// remain on the device.
#pragma once

#include <quarnel/quarnel.h>

#include <cstdint>
#include <string>

#include "cli/removal_system.h"

namespace quarnel::cli {

// What a run keeps of one input for its removal or read-back.
struct RemovalState {
  std::string never;      // why the input is never removed; "" when it may be
  FileMoment at_end;      // the input as its reading ended
  bool read = false;      // at_end is known
  FileIdentity folder{};  // a named input's folder, as it was opened before the operation
  std::string leaf;       // the input's name in its folder
  // What the encryption computed as it wrote the container, for its read-back.
  std::uint32_t plain_crc = 0, cipher_crc = 0;
  std::int32_t plain_size = 0;
  TDateTime date = 0;
  std::string recorded_name;
  bool removed = false;
  bool failed = false;  // the removal or the read-back failed: exit status 2
};

// The input's and the output's folders held open, and their names there.
struct RemovalPlaces {
  int input_folder = -1;
  std::string input_leaf;
  int output_folder = -1;
  std::string output_leaf;
};

// After a successful operation: puts the output and its folder on the
// device, reads it back when `check`, and removes the input when `remove`
// allows it (see above), telling what it did in one line. Sets
// `state.removed` or `state.failed`. `shown_input` and `shown_output` are
// the names the messages use.
void finish_output(TQuarnel& q, bool encrypting, bool check, bool remove, const RemovalPlaces& at,
                   RemovalState& state, const std::string& shown_input, const std::string& shown_output);

}  // namespace quarnel::cli
