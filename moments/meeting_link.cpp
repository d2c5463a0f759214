// The video-meeting link of an event or a text.
#include <array>
#include <cctype>

#include "moments/calendar_reminders.h"
#include "platform/url_text.h"

namespace pelko {

namespace {

// The host of each service's meeting links, in the order tried.
constexpr std::array<std::string_view, 10> kMeetingHosts = {
    "zoom.us",              // Zoom
    "meet.google.com",      // Google Meet
    "teams.microsoft.com",  // Microsoft Teams (work and school)
    "teams.live.com",       // Microsoft Teams (personal)
    "webex.com",            // Webex
    "facetime.apple.com",   // FaceTime links
    "whereby.com",          // Whereby
    "chime.aws",            // Amazon Chime
    "gotomeeting.com",      // GoTo Meeting
    "around.co",            // Around
};

// The service's own host or one of its subdomains, never a look-alike ("zoom.us.example.com",
// "notzoom.us").
bool belongsTo(std::string_view host, std::string_view service) {
    if (host.size() < service.size()) return false;
    std::string_view tail = host.substr(host.size() - service.size());
    for (size_t i = 0; i < service.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != service[i]) return false;
    return host.size() == service.size() || host[host.size() - service.size() - 1] == '.';
}

}  // namespace

std::optional<std::string> CalendarReminders::meetingLink(std::string_view text) {
    for (const auto& link : platform::detectLinks(text)) {
        auto parts = platform::parseURL(link);
        if (!parts || parts->host.empty()) continue;
        // Only web links become Join buttons: a meeting app's own scheme may run anything.
        if (parts->scheme != "http" && parts->scheme != "https") continue;
        for (auto service : kMeetingHosts)
            if (belongsTo(parts->host, service)) return link;
    }
    return std::nullopt;
}

std::optional<std::string> CalendarReminders::meetingLink(const platform::CalendarEvent& event) {
    std::string text;
    for (const auto* part : {&event.url, &event.location, &event.notes}) {
        if (!*part) continue;
        if (!text.empty()) text += ' ';
        text += **part;
    }
    return meetingLink(text);
}

}  // namespace pelko
