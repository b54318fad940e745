#include "cli/input_removal.h"

#include <quarnel/file_streams.h>
#include <quarnel/result.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/interruption.h"
#include "cli/messages.h"
#include "cli/verify.h"

namespace quarnel::cli {
namespace {

// Compares the plain bytes a container deciphers to with the restored
// file as the device gives it back, in order.
class ComparingSink : public ByteSink {
 public:
  explicit ComparingSink(int file) : file_(file) {}
  bool Write(const void* area, std::size_t count) override {
    if (!matches_) return false;
    from_file_.resize(count);
    const std::int64_t got = read_at(file_, from_file_.data(), count, at_);
    if (got < 0) error_ = errno;
    if (got != static_cast<std::int64_t>(count) || std::memcmp(from_file_.data(), area, count) != 0) {
      matches_ = false;
      return false;
    }
    at_ += got;
    return true;
  }
  // Whether every byte matched and the file holds no more than them.
  bool matched(std::int64_t file_size) const { return matches_ && at_ == file_size; }
  int error() const { return error_; }

 private:
  int file_;
  std::int64_t at_ = 0;
  bool matches_ = true;
  int error_ = 0;
  std::vector<std::uint8_t> from_file_;
};

// Reads the output back from the device and matches it: a container is
// deciphered and must give the checksums, size, date and name that its
// encryption computed as it wrote it; a restored file must hold exactly
// what its container, read again, deciphers to. "" when it matched, else
// why not.
std::string read_back(TQuarnel& q, bool encrypting, const RemovalPlaces& at, const RemovalState& s,
                      int output, std::int64_t output_size) {
  drop_from_cache(output);
  if (encrypting) {
    FileSource source(static_cast<FileHandle>(output), output_size, true);
    DiscardingSink nowhere;
    const std::int32_t r = q.DecryptStream(source, nowhere);
    if (r == Stopped) return "the run was interrupted";
    if (r != Ok || static_cast<std::uint32_t>(q.PlainCRC()) != s.plain_crc ||
        static_cast<std::uint32_t>(q.EncryptedCRC()) != s.cipher_crc || q.PlainFileSize() != s.plain_size ||
        q.EncryptionDate() != s.date || q.StoredName() != s.recorded_name)
      return "the container read back from the device differs from what was written";
    return "";
  }
  OpenDescriptor container = open_entry_for_reading(at.input_folder, at.input_leaf);
  FileMoment now;
  if (!container.is_open() || !moment_of(container.fd(), now) || !now.unchanged_since(s.at_end))
    return "the container changed or is gone since it was read";
  FileSource source(static_cast<FileHandle>(container.fd()), now.size, true);
  ComparingSink compare(output);
  const std::int32_t r = q.DecryptStream(source, compare);
  if (r == Stopped) return "the run was interrupted";
  if (compare.error() != 0) return "the restored file cannot be read back: " + system_reason(compare.error());
  if (r != Ok || !compare.matched(output_size))
    return "the restored file read back from the device differs from what its container holds";
  return "";
}

}  // namespace

void finish_output(TQuarnel& q, bool encrypting, bool check, bool remove, const RemovalPlaces& at,
                   RemovalState& s, const std::string& shown_input, const std::string& shown_output) {
  const std::string input = quoted(shown_input);
  const std::string output = quoted(shown_output);
  const auto keep = [&](const std::string& why) { print_note("kept " + input + ": " + why); };
  const auto fail = [&](const std::string& why) {
    s.failed = true;
    print_error(input + ": " + why + (remove ? "; it is kept" : "") + ", and so is its output " + output);
  };
  if (remove && !s.never.empty()) {
    if (!check) return keep(s.never);
    remove = false;  // the read-back still runs; the note comes after it
  }
  // Once the run is interrupted, nothing more is read back or removed.
  if (StopFilesOnInterrupt::requested()) return remove ? keep("the run was interrupted") : void();
  if (!removal_built()) {
    if (remove) return keep("inputs are not removed on this system");
    return print_note(output + " not read back: outputs are not read back on this system");
  }
  if (at.output_folder < 0) return fail("its output's folder cannot be reached again");
  const OpenDescriptor out = open_entry_for_reading(at.output_folder, at.output_leaf);
  FileMoment written;
  if (!out.is_open() || !moment_of(out.fd(), written)) {
    const int error = errno;
    if (error == ELOOP || error == ENXIO) {
      return remove ? keep("its output " + output + " is no file that could be read back") : void();
    }
    return fail("its output cannot be opened again: " + system_reason(error));
  }
  if (!written.regular)
    return remove ? keep("its output " + output + " is no file that could be read back") : void();
  if (!put_on_device(out.fd()))
    return fail("its output could not be put on the device: " + system_reason(errno));
  if (!put_folder_on_device(at.output_folder))
    return fail("its output's folder could not be put on the device: " + system_reason(errno));
  if (check || (remove && !encrypting)) {
    const std::string differs = read_back(q, encrypting, at, s, out.fd(), written.size);
    if (!differs.empty()) {
      if (differs == "the run was interrupted") return keep(differs);
      return fail(differs);
    }
  }
  if (!remove) {
    if (!s.never.empty()) keep(s.never);
    return;
  }
  if (StopFilesOnInterrupt::requested()) return keep("the run was interrupted");
  // The input must still be the file that was read, with one name.
  FileMoment now;
  if (!s.read || !moment_in(at.input_folder, at.input_leaf, now) || !now.unchanged_since(s.at_end))
    return fail("it changed or was replaced since it was read");
  if (now.links > 1) return keep("it has other hard links, under which its data would stay");
  if (const int error = remove_entry(at.input_folder, at.input_leaf); error != 0)
    return fail("cannot remove it: " + system_reason(error));
  s.removed = true;
  print_note("removed " + input + " (its output " + output + " is on the device" +
             (check || !encrypting ? ", read back and matched)" : ")"));
}

}  // namespace quarnel::cli
