/*
 * Drives the calendar model with a hand-moved clock and an in-memory store, so that polls, windows
 * and once-only alerts can be checked to the second. Fixture tests change the store's items, then
 * either advance the loop past a 20 s poll or call check(), and read the collected reminders and
 * published values. The agenda tests build their own loop and store, because each sets its own
 * time zone and starting moment. Key and address tests need no model at all.
 */
#include "moments/calendar_reminders.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/locale_text.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"

using namespace pelko;
using platform::CalendarAccess;
using platform::CalendarEvent;

namespace {

// Names its zone outright, so the moment does not depend on TZ.
Date london(int y, int mo, int d, int h, int mi) {
    return platform::TimeZone::named("Europe/London")->date(y, mo, d, h, mi);
}

// The flags keep their defaults; a test that needs an all-day or declined event sets them on the
// result.
CalendarEvent event(std::string id, std::string title, Date start, Date end) {
    CalendarEvent e;
    e.identifier = std::move(id);
    e.title = std::move(title);
    e.start = start;
    e.end = end;
    e.color = colors::blue;
    return e;
}

// Keeps the order, so a comparison of titles checks the sorting too.
std::vector<std::string> titles(const std::vector<CalendarReminders::AgendaItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.title);
    return out;
}

// The model at noon on 10 June 2026 in London, with full access, the event extra on and an empty
// store. Its alerts are copied into `reminders`.
class CalendarRemindersTest : public ::testing::Test {
protected:
    explicit CalendarRemindersTest(Date start = london(2026, 6, 10, 12, 0)) : loop(start) {
        platform::RunLoop::setMain(&loop);
        store.access = CalendarAccess::fullAccess;
        settings.liveExtras = std::set<LiveExtra>{LiveExtra::event};
        calendar.onReminder = [this](const CalendarReminders::Reminder& r) { reminders.push_back(r); };
        // The model read the status when it was built, before access was set above; this check
        // makes it take up full access.
        calendar.check();
    }
    // The loop is a member and about to be destroyed, so the main pointer must not keep its
    // address.
    ~CalendarRemindersTest() override { platform::RunLoop::setMain(nullptr); }

    Date now() const { return loop.now(); }
    std::vector<std::string> reminded() const {
        std::vector<std::string> out;
        for (const auto& r : reminders) out.push_back(r.title);
        return out;
    }

    // Members are built in this order: TZ is set before the others exist, and the loop, store and
    // settings stand before the calendar, which holds references to them.
    pelko::testing::ScopedEnv zone{"TZ", "Europe/London"};
    platform::ManualRunLoop loop;
    platform::MemoryEventStore store;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    CalendarReminders calendar{loop, store, settings};
    std::vector<CalendarReminders::Reminder> reminders;
};

}  // namespace

TEST_F(CalendarRemindersTest, AlertsAnEventOnceAndAgainWhenItMoves) {
    // 240 s ahead is inside the 300 s alert window from the start, so the first poll has to raise
    // it.
    store.items = {event("e1", "Standup", now() + 240, now() + 1200)};
    loop.advance(20);  // the poll runs by itself
    ASSERT_EQ(reminded(), std::vector<std::string>{"Standup"});
    // The clock has moved 20 s since, so the start at +240 now lies 220 s ahead.
    EXPECT_EQ(reminders[0], (CalendarReminders::Reminder{"Standup", now() + 220, colors::blue, std::nullopt, "e1"}));
    // Three more polls see the same key and stay silent.
    loop.advance(60);
    EXPECT_EQ(reminders.size(), 1u);

    // Moved to a later start: a new key, alerted when that start comes within five minutes.
    store.items[0].start = now() + 1800;
    store.items[0].end = now() + 2400;
    // Of the 1800 s to the new start 600 are left, still outside the window.
    loop.advance(1200);
    EXPECT_EQ(reminders.size(), 1u);
    // Now 280 s are left, and a poll has run inside the window. The new start made a new key, so
    // the alert comes a second time.
    loop.advance(320);
    EXPECT_EQ(reminded(), (std::vector<std::string>{"Standup", "Standup"}));
}

TEST_F(CalendarRemindersTest, AlertsOnlyTimedEventsStillToStartThatTheUserHasNotDeclined) {
    auto declined = event("d", "Declined", now() + 100, now() + 900);
    declined.declinedByUser = true;
    auto allDay = event("a", "Holiday", now() + 60, now() + 86'400);
    allDay.isAllDay = true;
    // Neither identifier nor title: the key is just "|" and the start, the reminder's title falls
    // back to "Event" and its eventID stays empty.
    auto untitled = event("", "", now() + 200, now() + 900);
    untitled.title.reset();
    untitled.url = "https://us02web.zoom.us/j/1";
    // One event starts exactly now and one began a minute ago. Both overlap the window, so the
    // model itself has to drop them.
    store.items = {event("n", "Starts now", now(), now() + 600),
                   event("p", "Began", now() - 60, now() + 600),
                   declined,
                   allDay,
                   event("t", "Tentative", now() + 120, now() + 900),
                   untitled};
    // The clock stands still here, so no timer poll can have raised these alerts.
    store.changed.send();  // a store change polls at once
    EXPECT_EQ(reminded(), (std::vector<std::string>{"Tentative", "Event"}));
    EXPECT_EQ(reminders[1].joinURL, std::optional<std::string>("https://us02web.zoom.us/j/1"));
    EXPECT_EQ(reminders[1].eventID, "");
}

TEST_F(CalendarRemindersTest, WithRemindersOffTheStatusAndUpcomingStillFollow) {
    settings.calendarReminders = false;
    store.access = CalendarAccess::denied;
    // 240 s ahead lies within both the alert window and the 900 s of `upcoming`; once access is
    // back, only the switch holds the alert off.
    store.items = {event("e", "Review", now() + 240, now() + 900)};
    calendar.check();
    EXPECT_EQ(calendar.status.get(), CalendarAccess::denied);
    EXPECT_FALSE(calendar.upcoming.get());
    store.access = CalendarAccess::fullAccess;
    calendar.check();
    EXPECT_EQ(calendar.status.get(), CalendarAccess::fullAccess);
    ASSERT_TRUE(calendar.upcoming.get());
    EXPECT_EQ(calendar.upcoming.get()->title, "Review");
    EXPECT_TRUE(reminders.empty());
}

TEST_F(CalendarRemindersTest, UpcomingIsTheFirstTimedEventWithinFifteenMinutesAndWakesObserversOnlyOnChange) {
    // Counts what observers would see; the subscription must stay in scope to go on counting.
    int changes = 0;
    auto counting = calendar.upcoming.sinkChanges([&](const auto&) { ++changes; });
    // 960 s is one minute past the window.
    store.items = {event("far", "Sixteen", now() + 960, now() + 2000)};
    calendar.check();
    EXPECT_FALSE(calendar.upcoming.get());
    // Exactly 900 s ahead, the inclusive limit. It is added after the later event, so being chosen
    // does not come from its place in the store.
    store.items.push_back(event("near", "Fifteen", now() + 900, now() + 2000));
    calendar.check();
    ASSERT_TRUE(calendar.upcoming.get());
    EXPECT_EQ(calendar.upcoming.get()->title, "Fifteen");
    // Two more checks find the same id and start; the count stays at the one change from none to
    // "Fifteen".
    calendar.check();
    calendar.check();
    EXPECT_EQ(changes, 1);

    // The setting takes effect at the next check(), which clears the value.
    settings.liveExtras = std::set<LiveExtra>{};
    calendar.check();
    EXPECT_FALSE(calendar.upcoming.get());
}

TEST_F(CalendarRemindersTest, StartedGivesReducedTimedItemsInTheInterval) {
    auto allDay = event("a", "Holiday", now() - 500, now() + 86'400);
    allDay.isAllDay = true;
    auto untitled = event("", "Untitled id", now() - 300, now() + 60);
    // The store's order is mixed on purpose of the sort: the result must run -400, -300, -100, -1
    // s. "At the start" begins exactly at `after` and is left out, since that bound is exclusive.
    store.items = {event("b", "Later", now() - 100, now() + 60),
                   event("x", "At the start", now() - 600, now()),
                   event("c", "Earlier", now() - 400, now() + 60),
                   allDay,
                   untitled,
                   event("y", "Just before the end", now() - 1, now() + 600), event("f", "After", now(), now() + 60)};
    auto items = calendar.started(now() - 600, now());
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Earlier", "Untitled id", "Later", "Just before the end"}));
    EXPECT_EQ(items[1].id, CalendarReminders::key("", now() - 300));  // no title fallback here
    EXPECT_FALSE(items[0].location);
}

TEST_F(CalendarRemindersTest, AccessIsAskedOnlyWhileNotDetermined) {
    store.access = CalendarAccess::notDetermined;
    store.items = {event("e", "Soon", now() + 200, now() + 900)};
    calendar.check();
    // The event is in the store, but without full access the agenda stays empty.
    EXPECT_TRUE(calendar.agenda(now()).empty());
    calendar.requestAccessOrOpenSettings();
    // The answer is posted to the loop, so the status changes only once the loop has run.
    loop.runUntilIdle();
    EXPECT_EQ(store.accessRequests, 1);
    EXPECT_EQ(calendar.status.get(), CalendarAccess::fullAccess);
    EXPECT_EQ(reminded(), std::vector<std::string>{"Soon"});  // the answer runs the poll

    store.access = CalendarAccess::denied;
    calendar.check();
    calendar.requestAccess();
    // With the status settled as denied, requestAccess() returns at once and this call opens the
    // settings instead: the request count stays at one and the settings count becomes one.
    calendar.requestAccessOrOpenSettings();
    loop.runUntilIdle();
    EXPECT_EQ(store.accessRequests, 1);
    EXPECT_EQ(store.settingsOpened, 1);
}

TEST_F(CalendarRemindersTest, DemoModeReplacesTheStoreForGood) {
    store.items = {event("real", "Real", now() + 200, now() + 900)};
    CalendarReminders::AgendaItem past, first, second;
    // Under way already, so it belongs to the agenda but cannot be the upcoming event.
    past.title = "Past", past.start = now() - 60, past.end = now() + 60;
    // B starts an hour after A but is listed first. The agenda keeps the given order, and
    // `upcoming` takes the first item still to start, which is B.
    first.title = "B", first.start = now() + 7200, first.end = now() + 9000;
    second.title = "A", second.start = now() + 3600, second.end = now() + 4000;
    // The store refuses access, so the full access expected below can only come from showDemo().
    store.access = CalendarAccess::denied;
    calendar.showDemo({past, first, second});
    EXPECT_EQ(calendar.status.get(), CalendarAccess::fullAccess);
    EXPECT_EQ(titles(calendar.agenda(now())), (std::vector<std::string>{"Past", "B", "A"}));
    EXPECT_TRUE(calendar.started(now() - 3600, now()).empty());
    ASSERT_TRUE(calendar.upcoming.get());
    EXPECT_EQ(calendar.upcoming.get()->title, "B");
    // Two polls pass; they must leave the demo's upcoming event in place and raise nothing.
    loop.advance(40);
    EXPECT_EQ(calendar.upcoming.get()->title, "B");
    EXPECT_TRUE(reminders.empty());
}

TEST(CalendarRemindersKeyTest, IdentifierThenShortestStart) {
    EXPECT_EQ(CalendarReminders::key("abc", 1'767'225'600), "abc|1767225600.0");
    // A quarter is exact in binary and 0.1 is not, yet both print only the digits needed to read
    // the same number back.
    EXPECT_EQ(CalendarReminders::key("abc", 1'767'225'600.25), "abc|1767225600.25");
    EXPECT_EQ(CalendarReminders::key("", 0.1), "|0.1");
    // Round times in plain digits, never in exponent form.
    EXPECT_EQ(CalendarReminders::keyTime(1.8e9), "1800000000.0");
    // Large enough that a general number format would switch to an exponent.
    EXPECT_EQ(CalendarReminders::keyTime(1e21), "1000000000000000000000.0");
    EXPECT_EQ(CalendarReminders::keyTime(-30), "-30.0");
    EXPECT_EQ(CalendarReminders::keyTime(1'800'000'000.5), "1800000000.5");
}

// MARK: the agenda, in several zones

struct AgendaZone {
    // The zone's name, used both for TZ and to build the test's dates.
    const char* zone;
};
class AgendaAtTen : public ::testing::TestWithParam<AgendaZone> {};

// Checks the window's two ends, the order and the texts late in the evening, when today has ten
// minutes left and tomorrow is still whole.
TEST_P(AgendaAtTen, ReachesTheEndOfTomorrowWithEventsUnderWay) {
    pelko::testing::ScopedEnv tz("TZ", GetParam().zone);
    auto zone = *platform::TimeZone::named(GetParam().zone);
    // Ten minutes to midnight: a window of 24 hours would end at 23:50 tomorrow and miss the event
    // at 23:59.
    Date now = zone.date(2026, 6, 10, 23, 50);
    platform::ManualRunLoop loop{now};
    platform::MemoryEventStore store;
    store.access = CalendarAccess::fullAccess;
    auto defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    CalendarReminders calendar{loop, store, settings};

    auto declined = event("d", "Declined", now + 600, now + 1200);
    declined.declinedByUser = true;
    // Zebra and Apple start together and are stored in reverse, so the title has to break the tie.
    // "Over" ended a second ago. "Last of tomorrow" runs past the window's end but starts inside
    // it and stays; "Day after" starts exactly at that end and is left out.
    store.items = {
        event("z", "Zebra", zone.date(2026, 6, 11, 9, 0), zone.date(2026, 6, 11, 10, 0)),
        event("u", "Under way", now - 3600, now + 600),
        event("o", "Over", now - 3600, now - 1),
        event("a", "Apple", zone.date(2026, 6, 11, 9, 0), zone.date(2026, 6, 11, 9, 30)),
        event("l", "Last of tomorrow", zone.date(2026, 6, 11, 23, 59), zone.date(2026, 6, 12, 0, 30)),
        event("n", "Day after", zone.date(2026, 6, 12, 0, 0), zone.date(2026, 6, 12, 1, 0)),
        declined,
    };
    calendar.check();
    auto items = calendar.agenda(now);
    ASSERT_EQ(titles(items), (std::vector<std::string>{"Under way", "Apple", "Zebra", "Last of tomorrow"}));
    EXPECT_TRUE(items[0].isNow(now));
    // It began an hour ago and ends at midnight, so it is both under way and today's.
    EXPECT_TRUE(items[0].isToday(now));
    EXPECT_EQ(items[0].timeText(now), "Now, until " + platform::shortTimeText(now + 600, zone));
    EXPECT_FALSE(items[1].isNow(now));
    // Nine in the morning is under ten hours away but already on the next calendar day.
    EXPECT_FALSE(items[1].isToday(now));
    EXPECT_EQ(items[1].timeText(now),
              platform::shortTimeText(items[1].start, zone) + " \u2013 " + platform::shortTimeText(items[1].end, zone));
    EXPECT_EQ(items[1].id, CalendarReminders::key("a", items[1].start));
}

// Zones on both sides of UTC and one with a half-hour offset. At 23:50 in Los Angeles the UTC date
// is already the next day, so a day boundary taken from UTC would fail there.
INSTANTIATE_TEST_SUITE_P(Zones, AgendaAtTen,
                         ::testing::Values(AgendaZone{"Europe/London"}, AgendaZone{"Pacific/Auckland"},
                                           AgendaZone{"America/Los_Angeles"}, AgendaZone{"Asia/Kolkata"}));

TEST(CalendarDayBoundaries, TodayAndTheWindowFollowTheCalendarOnShortAndLongDays) {
    pelko::testing::ScopedEnv tz("TZ", "Europe/London");
    platform::MemoryEventStore store;
    store.access = CalendarAccess::fullAccess;
    auto defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};

    // 29 March 2026 has 23 hours: 00:30 on the 30th is less than 86 400 s after the day's start.
    Date shortDay = london(2026, 3, 29, 0, 10);
    CalendarReminders::AgendaItem early;
    early.start = london(2026, 3, 30, 0, 30);
    early.end = early.start + 1800;
    // Proves the case is a telling one: 00:30 is 23.5 hours after the short day began, so a fixed
    // 24-hour day would call it today.
    EXPECT_LT(early.start, london(2026, 3, 29, 0, 0) + 86'400);
    EXPECT_FALSE(early.isToday(shortDay));
    // 25 October 2026 has 25 hours: 23:30 is more than 86 400 s after the day's start, still today.
    CalendarReminders::AgendaItem late;
    // 24.5 hours after midnight, as the hour from 1:00 to 2:00 happens twice that night.
    late.start = london(2026, 10, 25, 23, 30);
    EXPECT_TRUE(late.isToday(london(2026, 10, 25, 0, 10)));

    // The agenda on the long day reaches 00:00 of the 27th, not 24 × 2 hours on.
    platform::ManualRunLoop loop{london(2026, 10, 25, 0, 10)};
    CalendarReminders calendar{loop, store, settings};
    // 48 hours from the first midnight end at 23:00 on the 26th, so a fixed length would lose this
    // event at 23:30.
    store.items = {event("e", "Late on the 26th", london(2026, 10, 26, 23, 30), london(2026, 10, 26, 23, 45)),
                   event("f", "Past the window", london(2026, 10, 27, 0, 0), london(2026, 10, 27, 0, 30))};
    calendar.check();
    EXPECT_EQ(titles(calendar.agenda(loop.now())), std::vector<std::string>{"Late on the 26th"});
}

// MARK: addresses

struct AddressCase {
    // Null stands for an event without a location.
    const char* location;
    bool mapPoint;
    // The expected address, then the place name cut from it; both are empty when the location is
    // refused.
    const char* address;
    const char* place;
};
class AgendaAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AgendaAddress, ReadsStreetAddressesOnly) {
    CalendarReminders::AgendaItem item;
    // A std::string cannot be built from a null pointer, so the optional is left empty instead.
    if (GetParam().location) item.location = GetParam().location;
    item.hasMapPoint = GetParam().mapPoint;
    EXPECT_EQ(item.address(), GetParam().address);
    EXPECT_EQ(item.placeName(), GetParam().place);
}

// The first two pass by comma and by line break, the second also trimmed at its ends. The next
// three fail on their opening word, one of them in spite of a map point, and the link fails
// anywhere in the text. "Kitchen" appears twice to show that the map point alone decides. Blank
// and absent locations give nothing.
INSTANTIATE_TEST_SUITE_P(
    Locations, AgendaAddress,
    ::testing::Values(AddressCase{"Smile Dental, 14 Main St", false, "Smile Dental, 14 Main St", "Smile Dental"},
                      AddressCase{"  Smile Dental\n14 Main St \n", false, "Smile Dental\n14 Main St", "Smile Dental"},
                      AddressCase{"Room 4, Floor 2", false, "", ""}, AddressCase{"Zoom, meeting 123", false, "", ""},
                      AddressCase{"Google Meet, online", true, "", ""},
                      AddressCase{"See https://example.com, lobby", false, "", ""},
                      AddressCase{"Kitchen", false, "", ""}, AddressCase{"Kitchen", true, "Kitchen", "Kitchen"},
                      AddressCase{"   ", true, "", ""}, AddressCase{nullptr, false, "", ""}));
