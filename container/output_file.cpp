#include "container/output_file.h"

#include "platform/unfinished_files.h"

namespace quarnel::container {

namespace pf = quarnel::platform;

OutputFile::~OutputFile() {
  if (handle_ != pf::kInvalidHandle) {
    pf::close(handle_);
    handle_ = pf::kInvalidHandle;
  }
  if (!temporary_.empty()) {
    pf::remove(temporary_);
    pf::forget_unfinished(temporary_);
  }
}

Result OutputFile::create(const std::string& target, pf::FileHandle input) {
  if (target.empty() || pf::same_file(input, target)) return CannotCreateOutput;
  const std::int32_t attrs = pf::attributes(target);
  if (attrs != pf::kNoSuchFile && (attrs & (pf::kAttrDirectory | pf::kAttrReadOnly)) != 0)
    return CannotCreateOutput;
  target_ = target;
  if (attrs != pf::kNoSuchFile && (attrs & pf::kAttrDevice) != 0) {
    handle_ = pf::open_for_writing(target);
  } else {
    handle_ = pf::create_temporary(target, temporary_);
  }
  return handle_ == pf::kInvalidHandle ? CannotCreateOutput : Ok;
}

bool OutputFile::finish() {
  const bool flushed = pf::flush(handle_);
  const bool closed = pf::close(handle_);
  handle_ = pf::kInvalidHandle;
  return flushed && closed;
}

bool OutputFile::apply_attributes(std::int32_t attrs) {
  if (temporary_.empty()) return true;
  return pf::restore_attributes(temporary_, attrs);
}

bool OutputFile::replace_target() {
  if (temporary_.empty()) return true;
  if (!pf::replace(temporary_, target_)) return false;
  pf::forget_unfinished(temporary_);
  temporary_.clear();
  return true;
}

std::string OutputFile::keep_without_replacing() {
  if (temporary_.empty()) return target_;
  std::string name = target_;
  for (int n = 1; n <= 1000; ++n) {
    if (n == 2) name = target_ + ".damaged";
    if (n > 2) name = target_ + ".damaged." + std::to_string(n - 1);
    switch (pf::move_without_replacing(temporary_, name)) {
      case pf::MoveResult::Moved:
        pf::forget_unfinished(temporary_);
        temporary_.clear();
        return name;
      case pf::MoveResult::TargetExists:
        continue;
      case pf::MoveResult::Failed:
        return {};
    }
  }
  return {};
}

}  // namespace quarnel::container
