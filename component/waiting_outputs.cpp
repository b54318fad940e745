#include "component/waiting_outputs.h"

#include <quarnel/result.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "platform/system_error.h"
#include "platform/worker_pool.h"

namespace quarnel::component {

namespace pf = quarnel::platform;

namespace {

// Waits for the device at once in one pass, at most: enough for a device
// to merge its flushes, few enough that the threads cost little to start.
constexpr std::size_t kMostWaits = 16;

}  // namespace

// The waiting outputs by the name they are to take, in the order each name
// first comes; an output that replaces an earlier one of the pass, of the
// same name, gets no bits that one lacks, as when each is placed in turn.
std::vector<std::vector<std::size_t>> WaitingOutputs::group_by_target(
    const std::vector<std::unique_ptr<Waiting>>& batch) {
  std::vector<std::vector<std::size_t>> groups;
  std::map<std::string, std::pair<std::size_t, std::uint32_t>> named;  // group, bits
  for (std::size_t i = 0; i < batch.size(); ++i) {
    container::OutputFile& file = batch[i]->file;
    const auto [at, first] = named.try_emplace(file.target(), groups.size(), file.bits());
    if (first) {
      groups.emplace_back();
    } else {
      at->second.second = file.replace_bits_of(at->second.second);
    }
    groups[at->second.first].push_back(i);
  }
  return groups;
}

// An output that cannot be put on the device never takes its name: it is
// removed, with the system's reason recorded.
void WaitingOutputs::fail(std::vector<std::unique_ptr<Waiting>>& batch,
                          std::vector<TQuarnel::PlacedOutput>& outcomes, std::size_t i) {
  outcomes[i].Result = CannotCreateOutput;
  outcomes[i].SystemError = pf::recorded_system_error();
  batch[i].reset();
}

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
  const std::vector<std::vector<std::size_t>> by_name = group_by_target(batch);
  // Every output's data on its way first.
  const std::uint32_t mask = pf::creation_mask();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    outcomes[i].Name = batch[i]->name;
    pf::clear_system_error();
    if (!batch[i]->file.start_finishing(mask)) fail(batch, outcomes, i);
  }
  // Then each output waits for its own data, most of which is on the device
  // by then, and takes its name at once. The waits are for the device, not
  // the processor, and a device serves many at a time, so they are spread
  // over threads; outputs of one name stay on one, in their order.
  const auto finish_one_name = [&](std::size_t g) {
    for (const std::size_t i : by_name[g]) {
      if (!batch[i]) continue;
      pf::clear_system_error();
      Waiting& w = *batch[i];
      if (!w.file.end_finishing() || (w.attributes && !w.file.apply_attributes(*w.attributes))) {
        fail(batch, outcomes, i);
        continue;
      }
      pf::clear_system_error();
      // A read-only file that has the name by now (made so meanwhile, or an
      // earlier output of this pass) is kept, as its operation would have kept it.
      outcomes[i].Result = w.file.meets_read_only() ? CannotCreateOutput : w.file.place();
      if (outcomes[i].Result != Ok) outcomes[i].SystemError = pf::recorded_system_error();
      batch[i].reset();
    }
  };
  const std::size_t waits = std::min(by_name.size(), kMostWaits);
  if (waits <= 1) {
    for (std::size_t g = 0; g < by_name.size(); ++g) finish_one_name(g);
  } else {
    pf::WorkerPool(static_cast<unsigned>(waits - 1)).run(by_name.size(), finish_one_name);
  }
  pf::clear_system_error();
  return outcomes;
}

}  // namespace quarnel::component
