/*
 * Sends categorised lines to syslog at notice level, with a copy on standard error for platform
 * notices.
 */
#include "platform/system_log.h"

#include <syslog.h>

#include <cstdio>
#include <string>

namespace pelko::platform {

void systemLog(std::string_view category, std::string_view message) {
    // syslog needs null-terminated text, which a view does not promise.
    std::string text(message);
    std::string cat(category);
    syslog(LOG_USER | LOG_NOTICE, "[%s] %s", cat.c_str(), text.c_str());
}

void platformNotice(std::string_view message) {
    systemLog("platform", message);
    std::fprintf(stderr, "pelko: %.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace pelko::platform
