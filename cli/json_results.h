// The JSON lines of the commands' results: what each file came to, the
// summary of a run, what a container records.
#pragma once

#include <quarnel/container_info.h>
#include <quarnel/salvage.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/file_plan.h"
#include "cli/json_output.h"

namespace quarnel::cli {

// The word for how a file of `work` ended with exit status `status`:
// "encrypted", "restored", "verified", "rekeyed", "damaged", "salvaged" (damaged, and
// its intact bytes kept), "wrong_key", "not_a_container", "exists",
// "taken", "stopped", "failed".
const char* outcome_name(Work work, int status, bool salvaged);

// How one file ended.
struct FileResult {
  std::string file;
  std::optional<std::string> output;  // where it was left; none for nowhere
  int status = 0;
  bool salvaged = false;
  bool same_output = false;  // refused: its output is an earlier file's
  // --remove-input: whether the input was removed (none for verify), and
  // whether its removal failed, which makes the status 2 while the
  // outcome stays that of the operation.
  bool removed = false;
  bool removal_failed = false;
  std::string error;  // "" when there is none
  std::optional<std::int64_t> plain_size;
  double seconds = 0;
  const char* key_form = nullptr;  // key_form_word of a decryption's key; nullptr for none
  // decrypt --salvage of a container file: the holes filled with zeros
  // (none when nothing was bad); not there for other files.
  std::optional<std::vector<SalvageHole>> holes;
};

// {"file", "output" (not for verify), "status", "outcome", "error",
// "plain_size", "seconds", "key_form" (not for encrypt), "removed" (not
// for verify), and "holes" where there are: [{"plain_offset",
// "plain_length", "container_offset", "repaired"}]}.
JsonObject file_result(Work work, const FileResult& r);

// A file a walk passed over, with the reason.
JsonObject skipped_result(const std::string& file, const std::string& reason);

// The counts of a run's outcomes.
struct RunCounts {
  std::int64_t done = 0, damaged = 0, kept = 0, wrong_key = 0, skipped = 0, failed = 0, stopped = 0;
  std::int64_t removed = 0;  // inputs removed (--remove-input)
};

// {"summary": {"encrypted"|"restored"|"verified"|"rekeyed", "damaged", "kept",
// "wrong_key", "skipped", "failed", "stopped", "status", "removed"}}.
JsonObject summary_result(Work work, const RunCounts& counts, int status);

// What `info` shows of the container `file`, as JSON.
JsonObject info_result(const std::string& file, const ContainerInfo& info);

// A file that `info` could not read as a container: {"file", "status",
// "outcome", "error"}.
JsonObject info_failure(const std::string& file, int status, const std::string& error);

}  // namespace quarnel::cli
