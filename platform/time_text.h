// The time of day with seconds as the diagnostic log writes it, in the user's zone and locale.
// Other time texts and zone offsets are in locale_text.h and time_zone.h.
#pragma once

#include <string>

#include "platform/clock.h"

namespace pelko::platform {

// No date, the locale's standard time style ("14:30:05", "2:30:05 PM"), in the local zone.
std::string timeWithSeconds(Date date);

}  // namespace pelko::platform
