// The public system services: processors, the clock, and the clean-up of
// unfinished outputs on a signal.
#include <quarnel/system.h>

#include "platform/clock.h"
#include "platform/processors.h"
#include "platform/unfinished_files.h"

namespace quarnel {

unsigned usable_processors() {
  return platform::usable_processors();
}

TDateTime current_date_time() {
  return platform::Now();
}

void remove_unfinished_outputs() noexcept {
  platform::remove_unfinished_files();
}

}  // namespace quarnel
