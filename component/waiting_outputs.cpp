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

// An output that cannot be put on the device never takes its name: it is
// removed, with the system's reason recorded.
template <class Batch>
void fail(Batch& batch, std::vector<TQuarnel::PlacedOutput>& outcomes, std::size_t i) {
  outcomes[i].Result = CannotCreateOutput;
  outcomes[i].SystemError = pf::recorded_system_error();
  batch[i].reset();
}

}  // namespace

void WaitingOutputs::add(container::OutputFile& out, const std::string& name,
                         std::optional<std::int32_t> attributes) {
  auto w = std::make_unique<Waiting>();
  w->file.take_over(out);
  // Its data starts for the device at once: sent while the next files are
  // written, it is there, or nearly, by the pass. Sent only in the pass,
  // the data of thousands of outputs queued at once behind the device's
  // limit on writes that nobody waits for yet.
  w->file.start_writing_out();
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
  // Every output's permissions first, so that none changes after its wait.
  const std::uint32_t mask = pf::creation_mask();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    outcomes[i].Name = batch[i]->name;
    pf::clear_system_error();
    if (!batch[i]->file.start_finishing(mask)) fail(batch, outcomes, i);
  }
  // Then each waits for its own, most of which is on the device by then.
  // The waits are for the device, which serves many at a time, so they are
  // spread over threads.
  const auto wait_for_one = [&](std::size_t i) {
    if (!batch[i]) return;
    pf::clear_system_error();
    Waiting& w = *batch[i];
    if (!w.file.end_finishing() || (w.attributes && !w.file.apply_attributes(*w.attributes)))
      fail(batch, outcomes, i);
  };
  const std::size_t waits = std::min(batch.size(), kMostWaits);
  if (waits <= 1) {
    for (std::size_t i = 0; i < batch.size(); ++i) wait_for_one(i);
  } else {
    pf::WorkerPool(static_cast<unsigned>(waits - 1)).run(batch.size(), wait_for_one);
  }
  // Only then is any named, in turn. A naming changes the file's record in
  // the file system's table, which shares a block with the records of
  // other outputs; named between the waits, each would send that block to
  // the device again.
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
