#include "component/waiting_outputs.h"

#include <quarnel/result.h>

#include <map>
#include <string>
#include <utility>

#include "platform/system_error.h"

namespace quarnel::component {

namespace pf = quarnel::platform;

void WaitingOutputs::add(container::OutputFile& out, const std::string& name,
                         std::optional<std::int32_t> attributes) {
  auto w = std::make_unique<Waiting>();
  w->file.take_over(out);
  w->name = name;
  w->attributes = attributes;
  waiting_.push_back(std::move(w));
}

std::vector<std::string> WaitingOutputs::targets() const {
  std::vector<std::string> names;
  for (const auto& w : waiting_) names.push_back(w->file.target());
  return names;
}

std::vector<TQuarnel::PlacedOutput> WaitingOutputs::place_all() {
  std::vector<std::unique_ptr<Waiting>> batch = std::move(waiting_);
  waiting_.clear();
  std::vector<TQuarnel::PlacedOutput> outcomes(batch.size());
  // An output that replaces an earlier one of the pass, of the same name,
  // gets no bits that one lacks, as when each is placed in turn.
  std::map<std::string, std::uint32_t> named;
  for (const auto& w : batch) {
    const auto [at, first] = named.try_emplace(w->file.target(), w->file.bits());
    if (!first) at->second = w->file.replace_bits_of(at->second);
  }
  // Every output's data on its way first; then each waits for its own,
  // most of which is on the device by then.
  const std::uint32_t mask = pf::creation_mask();
  for (std::size_t pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!batch[i]) continue;
      Waiting& w = *batch[i];
      outcomes[i].Name = w.name;
      pf::clear_system_error();
      const bool done =
          pass == 0 ? w.file.start_finishing(mask)
                    : w.file.end_finishing() && (!w.attributes || w.file.apply_attributes(*w.attributes));
      if (done) continue;
      outcomes[i].Result = CannotCreateOutput;
      outcomes[i].SystemError = pf::recorded_system_error();
      batch[i].reset();  // removed: it never takes the name
    }
  }
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!batch[i]) continue;
    pf::clear_system_error();
    // A read-only file that has the name by now (made so meanwhile, or an
    // earlier output of this pass) is kept, as its operation would have kept it.
    outcomes[i].Result = batch[i]->file.meets_read_only() ? CannotCreateOutput : batch[i]->file.place();
    if (outcomes[i].Result != Ok) outcomes[i].SystemError = pf::recorded_system_error();
    batch[i].reset();
  }
  pf::clear_system_error();
  return outcomes;
}

}  // namespace quarnel::component
