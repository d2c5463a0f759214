// The system log (syslog), one category per area. Notices of the platform layer itself
// (a defaults file set aside, a service that fell back) also go to standard error.
#pragma once

#include <string_view>

namespace pelko::platform {

void systemLog(std::string_view category, std::string_view message);
// For the platform layer: syslog under "platform" and one line on standard error.
void platformNotice(std::string_view message);

}  // namespace pelko::platform
