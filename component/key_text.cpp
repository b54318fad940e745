// The key rule: a text's Windows-1252 bytes where they cannot be mistaken
// for UTF-8, its UTF-8 bytes otherwise.
#include <quarnel/key_text.h>
#include <quarnel/limits.h>
#include <quarnel/wipe.h>

#include <vector>

#include "container/text_forms.h"

namespace quarnel {

KeyTextForms key_text_forms(const std::string& text) {
  KeyTextForms forms;
  auto chars = container::decode_utf8(text);
  forms.key.assign(text, 0, kMaxKeyLength);  // not UTF-8, or UTF-8 chosen: the bytes as they stand
  if (!chars) return forms;
  // The Windows-1252 bytes of the characters the cipher takes, if each has one.
  std::string w;
  w.reserve(kMaxKeyLength);
  bool every_one = true;
  for (std::size_t i = 0; i < chars->size() && w.size() < kMaxKeyLength; ++i) {
    const auto b = container::byte_1252((*chars)[i]);
    if (!b) {
      every_one = false;
      break;
    }
    w += static_cast<char>(*b);
  }
  wipe(chars->data(), chars->size() * sizeof(char32_t));
  if (every_one && w != forms.key && !container::is_utf8(w)) {
    forms.second = std::move(forms.key);
    forms.key = std::move(w);
  } else {
    wipe(w.data(), w.size());
  }
  return forms;
}

}  // namespace quarnel
