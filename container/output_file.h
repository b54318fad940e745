// Where an operation's output goes while it is written, and how it takes the
// output name at the end.
//
// A regular output is written to a new file in the output's folder that
// only its owner can read, and that has no name at all while the system
// allows that (Linux), so that neither a failure nor a killed run leaves a
// partial file. Only a finished operation gives it the output name, in one
// step: it replaces a file of that name, or, when replacing is not allowed,
// takes the name only if it is free at that moment, so that no check made
// earlier can be outrun. Damaged data (results 6 and 7) never replaces an
// existing file: it is then left beside it as "<output>.damaged", or the
// first of "<output>.damaged.2", "<output>.damaged.3", ... that is free.
//
// The finished file is never more readable than the input: it gets the
// input's permission bits with the owner's write bit, less the umask, and,
// when it replaces a file, less the bits that file did not have.
//
// Links: a name given by the caller is followed. A device, FIFO or socket
// reached by it is written directly (there is nothing there to protect or
// to rename); a link to a file, or a dangling one, has its final target
// replaced, in the target's folder, and stays a link. A name derived from
// the input (`follow_links` false) follows nothing: a link or a device node
// there is a name that is taken, and replacing replaces the entry itself.
#pragma once

#include <quarnel/result.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_services.h"

namespace quarnel::container {

class OutputFile {
 public:
  // `handle` is the operation's output handle field; this object opens and
  // closes it.
  explicit OutputFile(platform::FileHandle& handle) : handle_(handle) {}
  ~OutputFile();  // closes what is open and removes an unplaced file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the way to `target` for an operation whose input is open as
  // `input`, before any data is read or written. CannotCreateOutput when the
  // name is empty, names the input itself (under any spelling or link), a
  // directory or a read-only file (which the platform would refuse to
  // replace), when no file can be created in its folder, or when its last
  // component is longer than its folder allows (with the system's "name too
  // long" recorded); OutputExists when the name is taken and `replace` is false.
  Result create(const std::string& target, platform::FileHandle input, bool replace, bool follow_links);

  // For a container enciphered again under a new key: called before
  // create, lets `target` be the input itself, which the new file then
  // replaces (a read-only one too when `read_only_too`).
  void allow_in_place(bool read_only_too) {
    in_place_ = true;
    replaces_read_only_ = read_only_too;
  }
  // Called after create: the new file gets `input`'s permission bits as
  // they are (the umask takes nothing from bits a file has already), its
  // group and, where the process may, its owner.
  void keep_bits_and_owner_of(platform::FileHandle input);
  // Whether the new file is written even where its file system sets no
  // permission bits and gives more open ones than asked; false (the
  // default) fails its finish then. Set before create.
  void accept_any_modes(bool accept) { any_modes_ = accept; }

  // Gives the file its permissions, less the umask as it is now, and puts
  // the written data on the device.
  bool finish();

  // Gives a new file (never a device written directly) the modification
  // time `time`, once all its data is written and before it is finished.
  // A time the system refuses leaves the time it has.
  void keep_modification_time(const platform::FileTime& time);

  // Gives the finished file the stored attributes that the platform can
  // restore (read-only everywhere; hidden, system and archive on Windows).
  bool apply_attributes(std::int32_t attrs);

  // The finished file takes the output name: Ok, OutputExists (not allowed
  // to replace, and the name is taken now) or CannotCreateOutput.
  Result place();

  // True for a new file that takes its name by placement (not a device
  // written directly): one whose placement can wait for a later pass.
  bool placeable() const { return !direct_; }

  // `finish` in parts, for many outputs at once: start_writing_out sends
  // the data of a written output on its way to the device; start_finishing
  // gives the permissions, less `mask` (the umask, platform::creation_mask,
  // read once for all of them); end_finishing (once every output has its
  // permissions) waits until the data is on the device.
  void start_writing_out();
  bool start_finishing(std::uint32_t mask);
  bool end_finishing();

  // Takes over `from`'s output, open and unplaced, as it stands, with its
  // names made whole from the current folder, so that it takes the same
  // name when another folder is current; `from` is left with nothing to
  // close or remove.
  void take_over(OutputFile& from);

  // For damaged data: takes the output name only if it is free, otherwise the
  // first free "<output>.damaged" name. Returns the name the file now has, or
  // "" when it could be placed nowhere (it is then removed). The names in
  // `taken_later` (whole, from the root: the targets of outputs that wait
  // for their pass) count as taken.
  std::string keep_without_replacing(const std::vector<std::string>& taken_later = {});

  // Whether a read-only file has the name now, which replacing never
  // replaces (see create): for a placement that comes later than its check.
  bool meets_read_only() const;

  // For an output that is to replace another of the same name placed just
  // before it (one of the same pass): none of the permission bits that
  // one has not, as create gives a file that replaces one; its own bits,
  // for the next of that name.
  std::uint32_t replace_bits_of(std::uint32_t replaced) {
    bits_ &= replaced;
    return bits_;
  }
  std::uint32_t bits() const { return bits_; }

  // Where the file takes its name: whole, from the root, once taken over.
  const std::string& target() const { return place_; }

 private:
  platform::FileHandle& handle_;
  platform::NewFile file_;
  std::string place_;    // where the file takes its name
  bool direct_ = false;  // a device, written directly
  bool replace_ = true;
  bool in_place_ = false;            // the input itself may be replaced
  bool replaces_read_only_ = false;  // ... also when it is read-only
  bool exact_bits_ = false;          // sealed with bits_ as they are, without the umask
  bool any_modes_ = false;
  std::uint32_t bits_ = 0600;
};

}  // namespace quarnel::container
