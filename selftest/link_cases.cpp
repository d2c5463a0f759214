/*
 * Gives the calendar's link finder three pieces of text, and expects a link from the Zoom address
 * and the bare Meet address but none from an ordinary web page.
 */
#include "selftest/link_cases.h"

#include "moments/calendar_reminders.h"
#include "platform/url_text.h"

namespace pelko {

void testMeetingLinks(const Check& check) {
    auto zoom = CalendarReminders::meetingLink(std::string_view("Join: https://us02web.zoom.us/j/123?pwd=a"));
    // A missed link stays nullopt and fails the check.
    auto zoomParts = zoom ? platform::parseURL(*zoom) : std::nullopt;
    check("zoom link", zoomParts && zoomParts->host == "us02web.zoom.us");
    check("meet link",
          CalendarReminders::meetingLink(std::string_view("Room 4 \u00b7 meet.google.com/abc-defg-hij")).has_value());
    check("no link", !CalendarReminders::meetingLink(std::string_view("Lunch at https://www.example.com")).has_value());
}

}  // namespace pelko
