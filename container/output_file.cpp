#include "container/output_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/system_error.h"

namespace quarnel::container {

namespace pf = quarnel::platform;

namespace {

// `name` as a path from the root, through the folder current now; as it is
// when it is one already or when the current folder cannot be told.
std::string from_current_folder(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(name, ec);
  return ec ? name : whole.string();
}

}  // namespace

OutputFile::~OutputFile() {
  if (direct_) {
    if (handle_ != pf::kInvalidHandle) pf::close(handle_);
  } else {
    pf::discard_new_file(file_);
  }
  handle_ = pf::kInvalidHandle;
}

Result OutputFile::create(const std::string& target, pf::FileHandle input, bool replace, bool follow_links) {
  if (target.empty()) return CannotCreateOutput;
  const pf::OutputTarget t = pf::examine_output(target, follow_links);
  // A name that nothing has (not even a dangling link) cannot be the input.
  const bool itself = t.kind != pf::OutputTarget::Absent && pf::same_file(input, target);
  if (itself && !(in_place_ && t.kind == pf::OutputTarget::File)) return CannotCreateOutput;
  if (t.kind == pf::OutputTarget::Unknown) return CannotCreateOutput;  // its reason recorded
  if (t.kind == pf::OutputTarget::Directory) {
    pf::record_system_error(pf::is_a_folder_error());
    return CannotCreateOutput;
  }
  if (t.kind == pf::OutputTarget::Device) {
    direct_ = true;
    place_ = target;
    handle_ = pf::open_for_writing(target);
    return handle_ == pf::kInvalidHandle ? CannotCreateOutput : Ok;
  }
  const std::string folder = pf::folder_of(t.place);
  // Every file system takes names of 14 bytes (the least POSIX allows), so
  // only a longer one is asked of the folder's.
  constexpr std::size_t kAlwaysAllowed = 14;
  const std::size_t name_length = t.place.size() - folder.size();
  if (name_length > kAlwaysAllowed && name_length > pf::longest_name(folder)) {
    pf::record_system_error(pf::name_too_long_error());
    return CannotCreateOutput;
  }
  if (t.kind == pf::OutputTarget::File) {
    if (!replace) return OutputExists;
    if (t.read_only && !(itself && replaces_read_only_)) return CannotCreateOutput;
  }
  if (!itself) replaces_read_only_ = false;
  place_ = t.place;
  replace_ = replace;
  // The owner may always write it: a restored file is made read-only by its
  // stored attribute, and a container must stay replaceable by its owner.
  // The umask is taken away when the file is sealed (see finish), once for
  // all the outputs of a pass.
  bits_ = (pf::permission_bits(input) | 0200) & t.bits;
  if (!pf::create_new_file(folder, file_)) return CannotCreateOutput;
  file_.any_modes = any_modes_;
  handle_ = file_.handle;
  bits_ = pf::take_group_of(input, file_, bits_);
  return Ok;
}

bool OutputFile::finish() {
  if (direct_) {
    const bool flushed = pf::flush(handle_);
    const bool closed = pf::close(handle_);
    handle_ = pf::kInvalidHandle;
    return flushed && closed;
  }
  const bool sealed = pf::seal_new_file(file_, exact_bits_ ? bits_ : bits_ & ~pf::creation_mask());
  handle_ = file_.handle;
  return sealed;
}

void OutputFile::start_writing_out() {
  if (!direct_) pf::start_writing_out(file_);
}

bool OutputFile::start_finishing(std::uint32_t mask) {
  return direct_ || pf::start_sealing(file_, exact_bits_ ? bits_ : bits_ & ~mask);
}

bool OutputFile::end_finishing() {
  if (direct_) return finish();
  const bool sealed = pf::end_sealing(file_);
  handle_ = file_.handle;
  return sealed;
}

void OutputFile::take_over(OutputFile& from) {
  pf::discard_new_file(file_);
  file_ = from.file_;
  place_ = std::move(from.place_);
  direct_ = from.direct_;
  replace_ = from.replace_;
  in_place_ = from.in_place_;
  replaces_read_only_ = from.replaces_read_only_;
  exact_bits_ = from.exact_bits_;
  bits_ = from.bits_;
  handle_ = from.handle_;
  from.file_ = pf::NewFile{};
  from.direct_ = false;
  from.handle_ = pf::kInvalidHandle;
  // Placed later, perhaps once another folder is current: its names are
  // pinned to the folder that is current now, where its operation ran.
  if (direct_) return;
  place_ = from_current_folder(place_);
  file_.folder = pf::folder_of(place_);
  // The interrupt's clean-up finds a temporary by its noted name.
  if (!file_.name.empty()) pf::renote_new_file(file_, from_current_folder(file_.name));
}

void OutputFile::keep_bits_and_owner_of(pf::FileHandle input) {
  if (direct_) return;
  bits_ = pf::take_group_of(input, file_, pf::permission_bits(input));
  pf::take_owner_of(input, file_);
  exact_bits_ = true;
}

void OutputFile::keep_modification_time(const pf::FileTime& time) {
  if (!direct_ && handle_ != pf::kInvalidHandle) pf::set_modification_time(handle_, time);
}

bool OutputFile::apply_attributes(std::int32_t attrs) {
  return direct_ || pf::restore_new_file_attributes(file_, attrs);
}

Result OutputFile::place() {
  if (direct_) return Ok;
  const pf::PlaceResult r = pf::place_new_file(file_, place_, replace_);
  handle_ = file_.handle;
  switch (r) {
    case pf::PlaceResult::Placed:
      return Ok;
    case pf::PlaceResult::NameTaken:
      return OutputExists;
    case pf::PlaceResult::Failed:
      break;
  }
  return CannotCreateOutput;
}

bool OutputFile::meets_read_only() const {
  return !direct_ && replace_ && !replaces_read_only_ && pf::examine_output(place_, false).read_only;
}

std::string OutputFile::keep_without_replacing(const std::vector<std::string>& taken_later) {
  if (direct_) return place_;
  std::string name = place_;
  for (int n = 1; n <= 1000; ++n) {
    if (n == 2) name = place_ + ".damaged";
    if (n > 2) name = place_ + ".damaged." + std::to_string(n - 1);
    if (!taken_later.empty() &&
        std::find(taken_later.begin(), taken_later.end(), from_current_folder(name)) != taken_later.end())
      continue;
    const pf::PlaceResult r = pf::place_new_file(file_, name, false);
    handle_ = file_.handle;
    if (r == pf::PlaceResult::Placed) return name;
    if (r == pf::PlaceResult::Failed) return {};
  }
  return {};
}

}  // namespace quarnel::container
