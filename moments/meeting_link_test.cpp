/*
 * Checks how a video-meeting link is picked, first from plain text through a table of cases and
 * then from a calendar event's fields. The table pairs a text with the exact link expected,
 * covering accepted hosts, hosts that merely resemble them, other schemes and surrounding
 * punctuation. The event test builds one event step by step to show which field wins.
 */
#include <gtest/gtest.h>

#include "moments/calendar_reminders.h"

using namespace pelko;

namespace {
struct LinkCase {
    const char* text;
    const char* link;  // nullptr: none
};
class MeetingLinkText : public ::testing::TestWithParam<LinkCase> {};
}  // namespace

// A null link in the case means that the search must give no value at all, which differs from
// giving an empty string.
TEST_P(MeetingLinkText, FindsTheFirstMeetingLink) {
    auto link = CalendarReminders::meetingLink(std::string_view(GetParam().text));
    if (GetParam().link)
        EXPECT_EQ(link, std::optional<std::string>(GetParam().link));
    else
        EXPECT_EQ(link, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MeetingLinkText,
    ::testing::Values(
        LinkCase{"Join: https://us02web.zoom.us/j/123?pwd=a", "https://us02web.zoom.us/j/123?pwd=a"},
        LinkCase{"Room 4 \u00b7 meet.google.com/abc-defg-hij", "http://meet.google.com/abc-defg-hij"},
        LinkCase{"Lunch at https://www.example.com/menu", nullptr},
        LinkCase{"See https://example.org/agenda then (https://meet.google.com/x-y-z).",
                 "https://meet.google.com/x-y-z"},
        LinkCase{"Teams https://teams.microsoft.com/l/meetup-join/1 or https://zoom.us/j/9",
                 "https://teams.microsoft.com/l/meetup-join/1"},
        LinkCase{"https://teams.live.com/meet/123", "https://teams.live.com/meet/123"},
        LinkCase{"https://www.microsoft.com/en/teams", nullptr},
        // The host must be the service's or one of its subdomains, in any case.
        LinkCase{"https://US02WEB.Zoom.US/j/1", "https://US02WEB.Zoom.US/j/1"},
        LinkCase{"https://zoom.us.attacker.example/j/1", nullptr}, LinkCase{"https://notzoom.us/j/1", nullptr},
        LinkCase{"https://zoom.us@evil.example/j/1", nullptr},
        LinkCase{"https://meet.google.com.evil.example/abc", nullptr},
        // Only web links become Join buttons.
        LinkCase{"zoommtg://zoom.us/join?confno=1", nullptr}, LinkCase{"javascript://zoom.us/%0Aalert(1)", nullptr},
        LinkCase{"ftp://zoom.us/j/1 then https://whereby.com/room", "https://whereby.com/room"},
        LinkCase{"mail someone@zoom.us", nullptr}, LinkCase{"", nullptr}, LinkCase{"no links at all.", nullptr},
        LinkCase{"webex: acme.webex.com/meet/x, thanks", "http://acme.webex.com/meet/x"}));

TEST(MeetingLinkEvent, TheURLFieldComesBeforeLocationAndNotes) {
    platform::CalendarEvent e;
    EXPECT_EQ(CalendarReminders::meetingLink(e), std::nullopt);
    e.notes = "Meet at https://meet.google.com/aaa-bbbb-ccc";
    e.url = "https://acme.zoom.us/j/42";
    // The notes were filled in first and hold a valid link as well, so this result shows that the
    // order of the fields decides.
    EXPECT_EQ(CalendarReminders::meetingLink(e), std::optional<std::string>("https://acme.zoom.us/j/42"));
    e.url.reset();
    // The location now comes first but its host is no meeting service, so the search moves on to
    // the notes.
    e.location = "https://example.com/office";
    EXPECT_EQ(CalendarReminders::meetingLink(e), std::optional<std::string>("https://meet.google.com/aaa-bbbb-ccc"));
}
