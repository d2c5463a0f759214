// Meeting links in an event's text (its URL field, location and notes come from other people's
// invitations): any text gives no link or an http(s) link of a meeting service found in it.
#include <cstdlib>
#include <string>

#include "moments/calendar_reminders.h"
#include "platform/url_text.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& link : platform::detectLinks(text))
        if (link.empty()) std::abort();
    auto link = CalendarReminders::meetingLink(std::string_view(text));
    if (!link) return 0;
    auto parts = platform::parseURL(*link);
    if (!parts || parts->host.empty() || (parts->scheme != "http" && parts->scheme != "https")) std::abort();
    // Found as written, or written without its scheme.
    if (text.find(*link) == std::string::npos && text.find(link->substr(7)) == std::string::npos) std::abort();
    return 0;
}
