#include "cli/component_setup.h"

#include "cli/messages.h"

namespace quarnel::cli {

void set_up(TQuarnel& q, const Options& o, const std::string& key, std::int32_t threads) {
  q.ThreadCount(threads);
  q.KeyFromText(key);
  q.CBCMode(!o.plain_mode);
  q.ReplaceExisting(o.force);
  q.AcceptFileSystemModes(o.accept_fs_modes);
  q.Salvage(o.salvage);
  if (o.buffer_size) q.BufferSize(*o.buffer_size);
}

void warn_of_weak_key(const TQuarnel& q) {
  if (q.WeakKey()) print_warning("weak key: its cipher boxes repeat an entry; another key is safer");
}

}  // namespace quarnel::cli
