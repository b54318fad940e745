// The plan of a file command: each file's output, and the refusals that
// need no key.
#pragma once

#include <quarnel/salvage.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/input_removal.h"
#include "cli/preread_container.h"
#include "cli/walk.h"

namespace quarnel::cli {

// What a command does to each of its files.
enum class Work { Encrypt, Decrypt, Verify, Rekey };

// One file of a command and where its output goes.
struct FileJob {
  std::string input;
  std::string output;         // what the operation is given; "" to restore under the stored name
                              // (rekey: the container itself, or its place under -O)
  std::string shown;          // the output as the messages name it
  bool follow_links = false;  // only an output the caller named is followed
  std::shared_ptr<PrereadContainer> stream;  // a container that comes once, its header read
  std::uintmax_t size = 0;
  int status = -1;         // its exit status; -1 while it is still to run
  std::string kept;        // where its output was left, "" for nowhere
  SalvageOutcome salvage;  // decrypt --salvage of a container file: what came back
  bool walked = false;
  // A file of a walk through descriptors: its folder in the walk's tree,
  // its name there and what it was when the walk opened it, and its
  // output's folder under -O (-1: -O's folder itself; see WalkedFile).
  int folder = -1;
  std::string leaf;
  FileIdentity identity;
  int out_mirrored = -1;
  bool to_output_dir = false;
  // While it runs, the name under /proc of its output's folder, ending in
  // "/", by which the component was given the output.
  std::string reached_output_folder;
  std::string error;          // the error already told of a file refused before it ran
  bool same_output = false;   // refused: its output is an earlier file's
  bool name_in_utf8 = false;  // an encryption that records its name in UTF-8 (see alike_names.h)
  // A decryption that restores under the stored name, and that name's bytes.
  bool restores_stored_name = false;
  std::string stored;
  std::string refusal;   // rekey: why the container was not rekeyed, when it was looked at
  RemovalState removal;  // --remove-input and --check
};

// The output of each file, and the refusals that need no key: an output
// that exists (without --force), an output that is the input itself, an
// output that is an earlier file's (see refuse_shared_outputs). One file's
// output that is another's input makes the whole command a usage error:
// nothing then, and it has been reported. `listed` are the walk's listings
// that the walked files name.
std::optional<std::vector<FileJob>> plan_files(const Options& o, Work work,
                                               const std::vector<WalkedFile>& walked,
                                               const std::vector<ListedNames>& listed);

}  // namespace quarnel::cli
