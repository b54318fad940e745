#include "cli/outcomes.h"

#include <quarnel/container_info.h>
#include <quarnel/result.h>

#include <filesystem>
#include <system_error>

#include "cli/commands.h"
#include "cli/messages.h"

namespace quarnel::cli {
namespace {

// Where a container's key check ends: the signature and 8 bytes.
constexpr std::int64_t kKeyCheckEnd = 16;

// Bytes after a decrypted container's end (another container appended to
// it, say) are ignored by the decryption; the tool says so.
void warn_of_trailing_bytes(const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  const std::int64_t end = container_length(file);
  if (ec || end < 0 || size <= static_cast<std::uintmax_t>(end)) return;
  print_warning(cli::quoted(file) + ": the " + std::to_string(size - static_cast<std::uintmax_t>(end)) +
                " bytes after the container's end were ignored");
}

}  // namespace

std::string failure_message(std::int32_t r, const std::string& in, const std::string& out,
                            std::int64_t container_size, std::int32_t system_error) {
  // A 12-byte container reported as WrongKey is called cut short, while one of 16 bytes keeps the
  // result's own words. A negative size counts as unknown and proves nothing.
  if ((r == WrongKey || r == HeaderCutShort) && container_size >= 0 && container_size < kKeyCheckEnd)
    return cli::quoted(in) + ": cut short inside its key check";
  return result_message(r, in, out, system_error);
}

std::string stream_kind(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // status() follows symbolic links, so a link to a FIFO is a FIFO; a name it cannot examine ends
  // in the default case.
  switch (fs::status(name, ec).type()) {
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::character:
    case fs::file_type::block:
      return "a device";
    default:
      return "";
  }
}

std::string job_failure_message(std::int32_t r, const std::string& in, const std::string& out,
                                std::int32_t system_error) {
  namespace fs = std::filesystem;
  // A nonzero system_error is a reason of its own and goes to result_message instead of this
  // guess.
  if (const std::string stream = stream_kind(in);
      r == CannotOpenInput && system_error == 0 && !stream.empty())
    return cli::quoted(in) + " is " + stream +
           ", whose size is not known before it is read; give it on standard input (-)";
  std::error_code ec;
  const fs::file_status st = fs::status(out, ec);
  if (r == CannotCreateOutput && system_error == 0 && !ec && fs::is_regular_file(st) &&
      (st.permissions() & fs::perms::owner_write) == fs::perms::none)
    return cli::quoted(out) + " is read-only; --force does not replace a read-only file";
  return result_message(r, in, out, system_error);
}

void report_decryption(std::int32_t r, const TQuarnel& q, const std::string& in, const std::string& shown,
                       bool named, const std::string& output, std::int32_t system_error) {
  if (r == Ok) {
    if (!named) print_note("restored " + cli::quoted(output));
    // `in` is compared as a label, not as "-": decrypt_stream passes it through label() first.
    if (in != "standard input") warn_of_trailing_bytes(in);
  } else if (r == PlainChecksumMismatch || r == CipherChecksumMismatch) {
    const std::string& left = output;
    std::error_code ec;
    print_error(result_message(r, in, shown) +
                (left.empty() ? "; no output was kept"
                 : std::filesystem::is_regular_file(left, ec)
                     ? "; damaged output left in " + cli::quoted(left)
                     : "; the output written to " + cli::quoted(left) + " is damaged"));
  } else if (r == CannotCreateOutput && shown.empty()) {
    // Tested before the general case below, which would quote an empty name.
    print_error(cli::quoted(in) + " records no usable file name; name the output with -o");
  } else if (r == CannotCreateOutput) {
    print_error(job_failure_message(r, in, shown, system_error));
  } else {
    print_error(failure_message(r, in, shown, q.EncryptedFileSize(), system_error));
  }
}

int refuse_existing(const std::string& out) {
  print_error(cli::quoted(out) + " exists; use --force to replace it");
  return kCannotCreate;
}

}  // namespace quarnel::cli
