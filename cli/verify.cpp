#include "cli/verify.h"

#include <quarnel/file_streams.h>
#include <quarnel/result.h>

#include "cli/messages.h"
#include "cli/support/files.h"

namespace quarnel::cli {

std::int32_t verify_container(TQuarnel& q, const std::string& file, std::int32_t& system_error) {
  const bool from_stdin = file == "-";
  system_error = 0;
  const FileHandle in =
      from_stdin ? support::descriptor_handle(0) : support::open_input_file(file, &system_error);
  if (in == kInvalidHandle) return CannotOpenInput;
  FileSource source(in, from_stdin ? -1 : support::file_size(in),
                    !from_stdin && support::positioned_file(in));
  DiscardingSink nowhere;
  const std::int32_t r = q.DecryptStream(source, nowhere);
  system_error = q.SystemError();
  if (!from_stdin) support::close_file(in);
  return r;
}

std::string verified_line(const TQuarnel& q, const std::string& file) {
  const std::string restored = restored_file_name("", q.StoredName());
  return "verified " + quoted(file == "-" ? "standard input" : file) + ": key and checksums match (" +
         std::to_string(q.PlainFileSize()) + " bytes, " +
         (restored.empty() ? std::string("no usable stored name") : "restores as " + quoted(restored)) + ")";
}

}  // namespace quarnel::cli
