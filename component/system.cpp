// The public system services: processors, the clock, the spool's folder,
// and the clean-up of unfinished outputs on a signal.
#include <quarnel/date_time.h>
#include <quarnel/system.h>
#include <quarnel/unfinished_outputs.h>

#include "platform/clock.h"
#include "platform/processors.h"
#include "platform/spool_file.h"
#include "platform/unfinished_files.h"

namespace quarnel {

unsigned usable_processors() {
  return platform::usable_processors();
}

TDateTime current_date_time() {
  return platform::Now();
}

std::string spool_folder() {
  return platform::spool_folder();
}

void remove_unfinished_outputs() noexcept {
  platform::remove_unfinished_files();
}

}  // namespace quarnel
