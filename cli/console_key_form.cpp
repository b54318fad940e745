#include "cli/console_key_form.h"

#include <quarnel/key_search.h>
#include <quarnel/key_text.h>
#include <quarnel/limits.h>
#include <quarnel/result.h>
#include <quarnel/wipe.h>

#include <string_view>

#include "cli/support/files.h"

namespace quarnel::cli {
namespace {

void wipe_text(std::string& s) {
  quarnel::wipe(s.data(), s.size());
  s.clear();
}

// The first 56 bytes, as the cipher takes a key.
std::string_view cut(const std::string& key) {
  return std::string_view(key).substr(0, kMaxKeyLength);
}

// Whether `path` is a file that can be read again: a pipe or device read
// ahead here would lose what the decryption is to read.
bool read_again(const std::string& path) {
  const FileHandle in = support::open_input_file(path);
  if (in == kInvalidHandle) return false;
  const bool positioned = support::positioned_file(in);
  support::close_file(in);
  return positioned;
}

}  // namespace

ConsoleKeyForm::~ConsoleKeyForm() {
  wipe_text(text_);
  wipe_text(bytes_);
}

void ConsoleKeyForm::set(const std::string& text, const std::string& code_page_bytes) {
  wipe_text(text_);
  wipe_text(bytes_);
  KeyTextForms forms = key_text_forms(text);
  const std::string_view console = cut(code_page_bytes);
  if (!console.empty() && console != forms.key && console != forms.second) {
    text_ = text;
    bytes_ = code_page_bytes;
  }
  wipe_text(forms.key);
  wipe_text(forms.second);
}

bool ConsoleKeyForm::key_for(TQuarnel& q, const std::string& path) const {
  if (bytes_.empty() || !read_again(path)) return false;
  KeyCheck stored;
  std::int32_t system_error = 0;
  if (read_key_check(path, stored, system_error) != Ok) return false;
  KeyTextForms forms = key_text_forms(text_);
  const std::string_view keys[] = {forms.key, forms.second, bytes_};
  const std::size_t count = forms.second.empty() ? 1 : 2;
  KeyCheck checks[3];
  compute_key_checks(keys, count, checks);
  compute_key_checks(&keys[2], 1, &checks[2]);
  wipe_text(forms.key);
  wipe_text(forms.second);
  bool rule_opens = false;
  for (std::size_t i = 0; i < count; ++i) rule_opens = rule_opens || checks[i] == stored;
  if (rule_opens || !(checks[2] == stored)) return false;
  q.Key(bytes_);
  return true;
}

void ConsoleKeyForm::restore(TQuarnel& q) const {
  q.KeyFromText(text_);
}

}  // namespace quarnel::cli
