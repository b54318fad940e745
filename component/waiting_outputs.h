// Finished outputs that wait, unnamed, for one sync pass over all of them.
//
// Each output of a file operation must be on the device before it takes its
// name. One after the other, every output pays a wait for the device of its
// own; here the data of each output is sent on its way as it joins, all
// are then waited for together (by then most of them are there), and only
// then does each take its name, in the order they were added. An output whose data
// cannot be put on the device never takes its name: it is removed, and a
// file that had the name is untouched. Until the pass, a waiting output is
// what it was while it was written: unnamed (or under a temporary name
// noted as unfinished), so a killed run leaves nothing of it.
#pragma once

#include <quarnel/quarnel.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container/output_file.h"
#include "platform/file_services.h"

namespace quarnel::component {

class WaitingOutputs {
 public:
  // Takes over `out`, written in full and not yet finished, which is to
  // take `name` with the stored attributes `attributes` restored (none for
  // a container), and sends its data on its way to the device.
  void add(container::OutputFile& out, const std::string& name, std::optional<std::int32_t> attributes);

  std::size_t size() const { return waiting_.size(); }

  // The names the waiting outputs are to take, whole, from the root.
  std::vector<std::string> targets() const;

  // The pass: every output on the device, then named. One outcome for each,
  // in the order they were added; none wait afterwards.
  std::vector<TQuarnel::PlacedOutput> place_all();

 private:
  struct Waiting {
    platform::FileHandle handle = platform::kInvalidHandle;
    container::OutputFile file{handle};
    std::string name;
    std::optional<std::int32_t> attributes;
  };
  // Held by pointer: an OutputFile refers to the handle beside it.
  std::vector<std::unique_ptr<Waiting>> waiting_;
};

}  // namespace quarnel::component
