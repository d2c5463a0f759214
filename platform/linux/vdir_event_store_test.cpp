/*
 * Exercises the store on real files: the fixture calendars are copied to a temporary folder and
 * read by a store on a hand-driven loop. Tests set TZ where results depend on the user's zone,
 * write files much as a sync tool would, and call settle() so that the watch and its quiet time
 * pass without sleeping. A parameterised suite at the end leaves the store out and feeds repeat
 * rules straight to icsEventOccurrences(), comparing a late starting point with an early one.
 */
#include "platform/linux/vdir_event_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/linux/ics_document.h"
#include "platform/linux/ics_events.h"
#include "platform/linux/vdir.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"
#include "platform/workspace.h"

using namespace pelko;
using namespace pelko::platform;
namespace fs = std::filesystem;

namespace {

// Expected times are written in UTC, so they do not shift with the TZ a test sets.
Date utc(int y, int mo, int d, int h, int mi) {
    return TimeZone::utc().date(y, mo, d, h, mi);
}

// PELKO_SOURCE_DIR must be set, because a path cannot be built from the null pointer getenv()
// gives otherwise.
fs::path fixture() {
    return fs::path(std::getenv("PELKO_SOURCE_DIR")) / "platform/linux/testdata/calendars";
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of the statement; that close is what the change
    // watch reports as a finished write.
    std::ofstream(file, std::ios::binary) << text;
}

// A calendar with one event of 30 minutes; `start` is in the compact form, such as
// 20260330T160000Z for 16:00 UTC.
std::string event(const std::string& uid, const std::string& summary, const std::string& start) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary +
           "\r\nDTSTART:" + start + "\r\nDURATION:PT30M\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Returns the first event with the title, as a pointer into `events`. When the list is a
// temporary, the pointer is good only until the end of that statement.
const CalendarEvent* find(const std::vector<CalendarEvent>& events, const std::string& title) {
    for (const auto& e : events)
        if (e.title == title) return &e;
    return nullptr;
}

std::vector<std::string> titles(const std::vector<CalendarEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.title.value_or("(none)"));
    return out;
}

// Works on a copy of the fixture, so tests may add and remove files freely.
class VdirStoreTest : public ::testing::Test {
protected:
    VdirStoreTest() {
        fs::copy(fixture(), root.path(), fs::copy_options::recursive);
        RunLoop::setMain(&loop);
    }
    // Unset here because the loop is a member and dies with the fixture object.
    ~VdirStoreTest() override { RunLoop::setMain(nullptr); }

    VdirEventStore::Options options() {
        VdirEventStore::Options o;
        // The second root does not exist, which must neither fail nor add a calendar.
        o.roots = {root.path(), root / "missing"};
        o.addresses = {"me@example.com"};
        return o;
    }
    // Lets the change watch see what was written and the quiet time pass.
    void settle() {
        // The order matters: the first call delivers the file changes, which set the timer, and
        // the second moves the clock by 1 second, past the 0.3 seconds of quiet.
        loop.runUntilIdle();
        loop.advance(1);
    }

    pelko::testing::TempDir root;
    ManualRunLoop loop{utc(2026, 3, 30, 6, 0)};
};

}  // namespace

TEST_F(VdirStoreTest, FindsTheCollectionsWithTheirNamesAndColours) {
    auto found = findCollections({root.path()});
    // The order is that of the folder paths: account/shared, home, work.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].displayName, "Shared");  // account/shared: one level further in
    EXPECT_EQ(found[1].displayName, "home");
    EXPECT_EQ(found[1].color, Color::sRGB(0, 0xAA / 255.0, 0));
    EXPECT_EQ(found[2].displayName, "Work");
    EXPECT_EQ(found[2].color, Color::sRGB(1, 0, 0));
    EXPECT_TRUE(isItemName("a.ics") && isItemName("b.ICS"));
    EXPECT_FALSE(isItemName(".hidden.ics") || isItemName("a.ics~") || isItemName(".ics") || isItemName("color"));
}

TEST_F(VdirStoreTest, ReadsADayOfEveryKindOfItemInLondon) {
    pelko::testing::ScopedEnv tz("TZ", "Europe/London");
    VdirEventStore store(loop, options());
    EXPECT_EQ(store.status(), CalendarAccess::fullAccess);
    // London is at UTC+1 from 29 March 2026, so its day runs from 23:00 to 23:00 UTC.
    auto day = store.events(utc(2026, 3, 30, 0, 0) - 3600, utc(2026, 3, 31, 0, 0) - 3600);  // London's 30 March
    // The order follows folders and file names, not the clock, so a renamed fixture file changes
    // this list.
    EXPECT_EQ(titles(day),
              (std::vector<std::string>{"Daily without end", "Daily without end",  // account/shared
                                        "Bank holiday", "Floating breakfast", "Unknown zone", "Ada's birthday",  // home
                                        "Survives a damaged line", "Budget review", "Maybe lunch", "Call with Tokyo",
                                        "Tokyo by name", "Weekly sync"}));  // work, by file name

    // The weekly meeting keeps 10:00 on the wall clock across the change to summer time.
    auto before = store.events(utc(2026, 3, 23, 0, 0), utc(2026, 3, 24, 0, 0));
    ASSERT_TRUE(find(before, "Weekly sync"));
    EXPECT_EQ(find(before, "Weekly sync")->start, utc(2026, 3, 23, 10, 0));
    const CalendarEvent* weekly = find(day, "Weekly sync");
    ASSERT_TRUE(weekly);
    // 10:00 in London is 09:00 UTC now, while a week earlier, in winter time, it was 10:00 UTC.
    EXPECT_EQ(weekly->start, utc(2026, 3, 30, 9, 0));
    EXPECT_EQ(weekly->end, utc(2026, 3, 30, 9, 30));
    EXPECT_EQ(weekly->identifier, "weekly-1");
    EXPECT_EQ(weekly->color, Color::sRGB(1, 0, 0));  // the calendar's colour
    EXPECT_EQ(weekly->location, std::optional<std::string>("https://us02web.zoom.us/j/555"));
    // An excluded date, and a moved instance in place of its original.
    EXPECT_FALSE(find(store.events(utc(2026, 4, 6, 0, 0), utc(2026, 4, 7, 0, 0)), "Weekly sync"));
    auto moved = store.events(utc(2026, 4, 13, 0, 0), utc(2026, 4, 14, 0, 0));
    EXPECT_FALSE(find(moved, "Weekly sync"));
    ASSERT_TRUE(find(moved, "Weekly sync (moved)"));
    // 14:00 in London; the instance appears under its new title, and the plain one must be gone
    // from that day.
    EXPECT_EQ(find(moved, "Weekly sync (moved)")->start, utc(2026, 4, 13, 13, 0));

    const CalendarEvent* holiday = find(day, "Bank holiday");
    ASSERT_TRUE(holiday);
    EXPECT_TRUE(holiday->isAllDay);
    // An all-day event begins at the user's midnight, which in London is 23:00 UTC on the day
    // before.
    EXPECT_EQ(holiday->start, utc(2026, 3, 29, 23, 0));
    EXPECT_EQ(holiday->end, utc(2026, 3, 30, 23, 0));
    // A floating time has no zone: 08:00 on the user's clock is 07:00 UTC in London, and 12:00 UTC
    // in the New York test below.
    EXPECT_EQ(find(day, "Floating breakfast")->start, utc(2026, 3, 30, 7, 0));
    EXPECT_EQ(find(day, "Unknown zone")->start, utc(2026, 3, 30, 16, 0));  // read as floating
    EXPECT_TRUE(find(day, "Ada's birthday")->isBirthday);
    EXPECT_TRUE(find(day, "Ada's birthday")->isAllDay);
    // 18:00 in Tokyo, at UTC+9.
    EXPECT_EQ(find(day, "Call with Tokyo")->start, utc(2026, 3, 30, 9, 0));  // the file's own zone
    EXPECT_EQ(find(day, "Tokyo by name")->start, utc(2026, 3, 30, 11, 0));   // a vendor-prefixed system zone
    EXPECT_EQ(find(day, "Tokyo by name")->end, utc(2026, 3, 30, 11, 45));
    EXPECT_EQ(find(day, "Survives a damaged line")->start, utc(2026, 3, 30, 15, 0));

    EXPECT_TRUE(find(day, "Budget review")->declinedByUser);
    const CalendarEvent* lunch = find(day, "Maybe lunch");
    EXPECT_FALSE(lunch->declinedByUser);  // someone else declined; the user is tentative
    EXPECT_EQ(lunch->location, std::optional<std::string>("Smile Dental, 14 Main St"));
    EXPECT_TRUE(lunch->hasMapPoint);
    // The event's own colour, equal to the CSS name teal, goes before the red of its calendar.
    EXPECT_EQ(lunch->color, Color::sRGB(0, 128 / 255.0, 128 / 255.0));
    EXPECT_EQ(lunch->url, std::optional<std::string>("https://example.com/not-a-meeting"));
    EXPECT_EQ(lunch->notes, std::optional<std::string>("Call in: meet.google.com/abc-defg-hij"));
}

TEST_F(VdirStoreTest, AllDayAndFloatingTimesFollowTheUsersZone) {
    pelko::testing::ScopedEnv tz("TZ", "America/New_York");
    VdirEventStore store(loop, options());
    auto day = store.events(utc(2026, 3, 30, 4, 0), utc(2026, 3, 31, 4, 0));  // New York's 30 March
    // Midnight in New York, at UTC-4, where London gave 23:00 UTC on the 29th.
    EXPECT_EQ(find(day, "Bank holiday")->start, utc(2026, 3, 30, 4, 0));
    EXPECT_EQ(find(day, "Floating breakfast")->start, utc(2026, 3, 30, 12, 0));
    EXPECT_EQ(find(day, "Weekly sync")->start, utc(2026, 3, 30, 9, 0));  // zoned times stay put
    EXPECT_EQ(find(day, "Call with Tokyo")->start, utc(2026, 3, 30, 9, 0));
    // Asking again in another zone reads afresh.
    pelko::testing::ScopedEnv tokyo("TZ", "Asia/Tokyo");
    // The first question kept 29 March 04:00 to 2 April 04:00 UTC, which covers this one too. Only
    // the comparison of zones in events() makes it expand again and move the holiday to Tokyo's
    // midnight, 15:00 UTC.
    EXPECT_EQ(find(store.events(utc(2026, 3, 29, 15, 0), utc(2026, 3, 30, 15, 0)), "Bank holiday")->start,
              utc(2026, 3, 29, 15, 0));
}

TEST_F(VdirStoreTest, ParsesEachFileOnceAndOnlyChangedFilesAgain) {
    pelko::testing::ScopedEnv tz("TZ", "Europe/London");
    VdirEventStore store(loop, options());
    int changes = 0;
    auto sub = store.changed.subscribe([&] { ++changes; });
    size_t parsed = store.parseCount();
    EXPECT_EQ(parsed, 9u);  // the empty file too, which holds nothing
    // The start slides by 20 seconds a poll, up to 80, and no question leads to a parse because
    // the documents are kept.
    for (int poll = 0; poll < 5; ++poll) store.events(loop.now() + poll * 20, loop.now() + 2 * 86'400);
    EXPECT_EQ(store.parseCount(), parsed);

    write(root / "work" / "new.ics", event("new-1", "Added later", "20260330T160000Z"));
    settle();
    // Creating, writing and closing the file raise several events, but the quiet time gathers them
    // into one notice.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.parseCount(), parsed + 1);
    EXPECT_TRUE(find(store.events(utc(2026, 3, 30, 0, 0), utc(2026, 3, 31, 0, 0)), "Added later"));

    // Written the way sync tools write: a temporary file renamed over the item.
    write(root / "work" / ".new.ics.tmp", event("new-1", "Renamed over", "20260330T170000Z"));
    fs::rename(root / "work" / ".new.ics.tmp", root / "work" / "new.ics");
    settle();
    // The hidden temporary file is never parsed under its own name; the rename gives new.ics
    // another key, which costs exactly one parse.
    EXPECT_EQ(store.parseCount(), parsed + 2);
    auto day = store.events(utc(2026, 3, 30, 0, 0), utc(2026, 3, 31, 0, 0));
    EXPECT_FALSE(find(day, "Added later"));
    EXPECT_TRUE(find(day, "Renamed over"));

    // Two kinds of change in one round: the removal marks one calendar, while the new folder under
    // the root asks for a full scan, which settles both.
    fs::remove(root / "work" / "new.ics");
    write(root / "later" / "one.ics", event("later-1", "A new calendar", "20260330T180000Z"));
    settle();
    day = store.events(utc(2026, 3, 30, 0, 0), utc(2026, 3, 31, 0, 0));
    EXPECT_FALSE(find(day, "Renamed over"));
    EXPECT_TRUE(find(day, "A new calendar"));
    // Only one.ics is parsed; a removed file costs nothing.
    EXPECT_EQ(store.parseCount(), parsed + 3);
}

TEST_F(VdirStoreTest, AccessNeedsACalendarFolderAndAskingCreatesNone) {
    pelko::testing::TempDir empty;
    VdirEventStore::Options o;
    // The root is missing, so there is no folder to watch and the store depends on being asked.
    o.roots = {empty / "calendars"};
    VdirEventStore store(loop, o);
    EXPECT_EQ(store.status(), CalendarAccess::notDetermined);
    std::optional<CalendarAccess> answer;
    store.requestAccess([&](CalendarAccess a) { answer = a; });
    loop.runUntilIdle();
    EXPECT_EQ(answer, CalendarAccess::notDetermined);
    EXPECT_FALSE(fs::exists(empty / "calendars"));
    // No settle() follows: while there are no calendars, status() scans by itself.
    write(empty / "calendars" / "personal" / "a.ics", event("a", "First", "20260330T160000Z"));
    EXPECT_EQ(store.status(), CalendarAccess::fullAccess);  // the next poll sees it
}

TEST_F(VdirStoreTest, OpensTheItemsFileByItsEscapedAddress) {
    // The name holds characters with a meaning in an address: a bare "?" would start a query and
    // "#" a fragment, and "%" introduces an escape.
    write(root / "work" / "odd name?#%.ics", event("odd-1", "Odd", "20260330T160000Z"));
    VdirEventStore store(loop, options());
    RecordingWorkspace workspace;
    Workspace::setShared(&workspace);
    EXPECT_TRUE(store.openEvent("odd-1"));
    EXPECT_FALSE(store.openEvent("no-such-event"));
    EXPECT_FALSE(store.openEvent(""));
    // Reset before the local workspace goes out of scope; the shared pointer would outlive it
    // otherwise.
    Workspace::setShared(nullptr);
    // One entry only: the unknown and the empty identifier must not open anything.
    ASSERT_EQ(workspace.opened.size(), 1u);
    EXPECT_EQ(workspace.opened[0], "file://" + (root / "work").string() + "/odd%20name%3F%23%25.ics");
}

TEST_F(VdirStoreTest, BadInputIsSkippedOrBoundedNeverFatal) {
    pelko::testing::ScopedEnv tz("TZ", "Europe/London");
    // Larger than an item may be, binary junk, a loop of nested components, an endless rule.
    write(root / "bad" / "huge.ics", event("huge", "Huge", "20260330T160000Z") + std::string(200'000, 'x'));
    // The length of 30 is given because the text starts with a zero byte, at which a plain C
    // string would end.
    write(root / "bad" / "junk.ics", std::string("\0\xff\xfe BEGIN:VEVENT\r\nDTSTART:2026", 30));
    std::string nested = "BEGIN:VCALENDAR\r\n";
    // 2000 components are opened and none is closed.
    for (int i = 0; i < 2000; ++i) nested += "BEGIN:VEVENT\r\n";
    write(root / "bad" / "nested.ics", nested);
    write(root / "bad" / "zero.ics",
          "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:z\r\nDTSTART:00000000T000000Z\r\nRRULE:FREQ=SECONDLY\r\n"
          "END:VEVENT\r\nEND:VCALENDAR\r\n");
    auto o = options();
    // 65,536 bytes, well below the 200,000 of filler in huge.ics, so that file is skipped unread.
    o.largestFile = 64 << 10;
    VdirEventStore store(loop, o);
    auto day = store.events(utc(2026, 3, 30, 0, 0), utc(2026, 3, 31, 0, 0));
    EXPECT_FALSE(find(day, "Huge"));
    EXPECT_FALSE(find(day, "Every seven minutes since 2000"));  // cut off long before the window
    // The sound calendars beside the bad files still deliver their events.
    EXPECT_EQ(std::count_if(day.begin(), day.end(), [](auto& e) { return e.title == "Daily without end"; }), 2);
}

// Old rules skip ahead to the span asked for; what they give must be what a walk from their
// first instance gives.
struct RuleCase {
    // Follows "DTSTART" directly, so it brings its own parameters and colon:
    // ";TZID=Europe/Berlin:..." or just ":...Z".
    const char* start;
    const char* rule;
};
class IcsRepeats : public ::testing::TestWithParam<RuleCase> {};

TEST_P(IcsRepeats, SkippingAheadGivesWhatAWalkFromTheStartGives) {
    pelko::testing::ScopedEnv tz("TZ", "Europe/Berlin");
    std::string text = std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:r\r\nSUMMARY:r\r\nDTSTART") +
                       GetParam().start + "\r\nDURATION:PT1H\r\nRRULE:" + GetParam().rule +
                       "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    auto document = IcsDocument::parse(text);
    ASSERT_TRUE(document);
    IcsEventContext context{TimeZone::current(), colors::blue, {}};
    // The three weeks include 29 March 2026, when Berlin changes to summer time, so a skip that
    // counts in fixed days of 24 hours would show.
    Date from = utc(2026, 3, 20, 0, 0), to = utc(2026, 4, 10, 0, 0);
    std::vector<Date> skipped, walked;
    for (const auto& e : icsEventOccurrences(*document, from, to, context)) skipped.push_back(e.start);
    // The long walk also returns instances before the window. Each event lasts 3600 seconds, so
    // those ending after `from` are kept, which matches what the direct question returns.
    for (const auto& e : icsEventOccurrences(*document, utc(2015, 1, 1, 0, 0), to, context))
        if (e.start + 3600 > from) walked.push_back(e.start);
    EXPECT_EQ(skipped, walked);
    // Without this, two empty lists would agree and prove nothing.
    EXPECT_FALSE(walked.empty());
}

// The rules are ones where landing on the wrong instance shows. Every third day or second week
// must keep its count from the first instance. Steps of 5 hours or 13 minutes do not divide a day,
// so the times of day drift. In March, 31 and -1 name the same day. The yearly date falls on 29
// March, the very day the clocks change in 2026.
INSTANTIATE_TEST_SUITE_P(
    Rules, IcsRepeats,
    ::testing::Values(RuleCase{";TZID=Europe/Berlin:20150105T093000", "FREQ=WEEKLY;BYDAY=MO,WE,FR"},
                      RuleCase{";TZID=Europe/Berlin:20150102T093000", "FREQ=DAILY;INTERVAL=3"},
                      RuleCase{";TZID=Europe/Berlin:20150130T180000", "FREQ=MONTHLY;BYDAY=-1FR"},
                      RuleCase{";TZID=Europe/Berlin:20150106T080000", "FREQ=MONTHLY;BYDAY=TU;BYSETPOS=1"},
                      RuleCase{":20150331T120000Z", "FREQ=MONTHLY;BYMONTHDAY=31,-1"},
                      RuleCase{";TZID=Europe/Berlin:20150106T080000", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH"},
                      RuleCase{":20150101T000000Z", "FREQ=HOURLY;INTERVAL=5"},
                      RuleCase{";VALUE=DATE:20150329", "FREQ=YEARLY"},
                      RuleCase{";VALUE=DATE:20150101", "FREQ=WEEKLY;BYDAY=SA,SU"},
                      RuleCase{";TZID=Europe/Berlin:20250101T000000", "FREQ=HOURLY;BYHOUR=9,17"},
                      RuleCase{":20260301T000500Z", "FREQ=MINUTELY;INTERVAL=13"}));
