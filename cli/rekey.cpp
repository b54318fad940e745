#include "cli/rekey.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <quarnel/container_info.h>
#include <quarnel/key_text.h>
#include <quarnel/limits.h>
#include <quarnel/rekey.h>
#include <quarnel/wipe.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/key_input.h"
#include "cli/messages.h"

namespace quarnel::cli {
namespace {

// The 56 bytes a key's bytes fill by repeating themselves: what keys the cipher.
std::string key_filling(const std::string& key) {
  std::string filled(kMaxKeyLength, '\0');
  const std::size_t n = std::min(key.size(), kMaxKeyLength);
  for (std::size_t i = 0; n > 0 && i < kMaxKeyLength; ++i) filled[i] = key[i % n];
  return filled;
}

// Whether the new key's form keys the cipher as the old key's can only
// open its containers: the old key has one form, so no container opens
// under another. A typed key with a second form (or a console form) is
// checked for each container, against the form that opened it (SameKey).
bool keys_alike_for_every_container(const std::string& old_key, const std::string& new_key) {
  KeyTextForms old_forms = key_text_forms(old_key), new_forms = key_text_forms(new_key);
  std::string old_filling = key_filling(old_forms.key), new_filling = key_filling(new_forms.key);
  const bool alike = old_forms.second.empty() && old_filling == new_filling;
  for (std::string* s :
       {&old_forms.key, &old_forms.second, &new_forms.key, &new_forms.second, &old_filling, &new_filling})
    wipe(*s);
  return alike;
}

}  // namespace

RekeyKeys::~RekeyKeys() {
  wipe(old_key);
  wipe(new_key);
}

bool take_rekey_keys(const Options& o, RekeyKeys& keys, ConsoleKeyForm* console) {
  if (o.key_file == "-" && o.new_key_file == "-") {
    print_error("--key-file - and --new-key-file - cannot both read standard input");
    return false;
  }
  auto old_key = take_key(o, false, console);
  if (!old_key) return false;
  keys.old_key = std::move(*old_key);
  Options for_new = o;
  for_new.key_file = o.new_key_file;
  // Without --new-key-file the new key comes from the terminal, asked twice
  // (QUARNEL_KEY is the old one's and was wiped when it was read).
  auto new_key = take_key(for_new, true);
  if (!new_key) return false;
  keys.new_key = std::move(*new_key);
  if ((console == nullptr || console->empty()) &&
      keys_alike_for_every_container(keys.old_key, keys.new_key)) {
    print_error("the new key keys the cipher as the old one does; nothing was rekeyed");
    return false;
  }
  return true;
}

std::string rekey_refusal(const std::string& name, [[maybe_unused]] int descriptor, bool in_place,
                          [[maybe_unused]] const Options& o) {
  std::int64_t size = -1;
#ifndef _WIN32
  struct stat st {};
  if ((descriptor >= 0 ? ::fstat(descriptor, &st) : ::lstat(name.c_str(), &st)) != 0)
    return "";  // the opening says why
  if (S_ISLNK(st.st_mode)) return "a symbolic link; rekey the container it names by its own name";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (in_place && st.st_nlink > 1) return "it has other hard links, whose names would keep the old key";
  if (in_place && (st.st_mode & S_IWUSR) == 0 && !o.force) return "read-only; --force rekeys it anyway";
  size = st.st_size;
#else
  (void)in_place;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) return ec ? "" : "not a regular file";
  size = static_cast<std::int64_t>(std::filesystem::file_size(name, ec));
  if (ec) return "";
#endif
  const std::int64_t end = container_length(name);
  if (end >= 0 && end < size)
    return "it has " + std::to_string(size - end) + " bytes after its end, which a new container would drop";
  return "";
}

std::int32_t rekey_options(const Options& o) {
  std::int32_t options = RekeyKeepAll;
  if (o.plain_mode) options |= RekeyNewMode;
  if (o.buffer_size) options |= RekeyNewBufferSize;
  if (o.new_date) options |= RekeyNewDate;
  if (o.force) options |= RekeyReadOnlyToo;
  return options;
}

}  // namespace quarnel::cli
