// The calendar page: its permission states, the "TOMORROW" header, the Join buttons, and a
// picture of a day's agenda.
#include "addons/calendar_page.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "platform/workspace.h"

namespace pelko {
namespace {

using namespace ui;
using Item = CalendarReminders::AgendaItem;
using platform::CalendarAccess;

// A time in December 2026 in London, where the winter clock equals UTC. The zone is named
// outright, so the result does not depend on TZ.
Date london(int d, int h, int mi) {
    return platform::TimeZone::named("Europe/London")->date(2026, 12, d, h, mi);
}

Item item(std::string title, Date start, Date end, std::optional<std::string> join = std::nullopt,
          bool allDay = false) {
    Item i;
    // Copied before the title is moved away on the next line. Titles serve as ids, so items in one
    // agenda need different ones.
    i.id = title;
    i.title = std::move(title);
    i.start = start;
    i.end = end;
    i.joinURL = std::move(join);
    i.isAllDay = allDay;
    i.color = colors::blue;
    return i;
}

struct CalendarPageTest : ::testing::Test {
    pelko::testing::ScopedEnv zone{"TZ", "Europe/London"};
    // Declared before the loop, which starts its clock at this time. The page is drawn for the
    // same moment.
    Date now = london(21, 9, 50);  // Monday 21 December
    platform::ManualRunLoop loop{now};
    platform::MemoryEventStore store;
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    CalendarReminders calendar{loop, store, settings};
    // The default locale belongs to the whole process, so the old one is kept here and put back by
    // the destructor.
    icu::Locale locale = icu::Locale::getDefault();

    CalendarPageTest() {
        UErrorCode status = U_ZERO_ERROR;
        // Weekday names and time formats follow the default locale, so it is fixed for the labels
        // and pictures.
        icu::Locale::setDefault(icu::Locale::getUS(), status);
        // The main loop points at this fixture's member and is cleared again in the destructor.
        platform::RunLoop::setMain(&loop);
    }
    ~CalendarPageTest() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
        platform::RunLoop::setMain(nullptr);
    }

    // The page as the open notch draws it, white on black.
    View page() {
        return CalendarPage{calendar}.body(now).foregroundStyle(ui::Color::white).colorScheme(ColorScheme::dark);
    }
    // Lays the page out afresh at the notch's size and returns its accessibility labels, so a
    // caller sees the calendar's present state.
    std::vector<std::string> labels(OffscreenHost& host) {
        host.update(page(), {440, 150});
        return ui::testing::labelsOf(host.accessibilityElements());
    }
    // Updates the host before pressing, so no test has to redraw after a change to the calendar.
    bool press(OffscreenHost& host, const std::string& label) {
        host.update(page(), {440, 150});
        return ui::testing::pressLabelled(host, label);
    }
};

TEST_F(CalendarPageTest, AsksForAccessFirstAndSendsToTheSettingsOnceRefused) {
    OffscreenHost host(1);
    calendar.check();
    ASSERT_TRUE(press(host, "Allow"));
    EXPECT_EQ(store.accessRequests, 1);
    // The model does not see a change in the store until check is called.
    store.access = CalendarAccess::denied;
    calendar.check();
    // platformWords turns the page's "Open System Settings" into this label.
    ASSERT_TRUE(press(host, "Open Settings"));
    EXPECT_EQ(store.settingsOpened, 1);
    // Still 1: once access is refused, the same button leads to the settings and does not ask
    // again.
    EXPECT_EQ(store.accessRequests, 1);
}

TEST_F(CalendarPageTest, TomorrowsHeaderGoesAboveItsFirstItemOnly) {
    std::vector<Item> today{item("a", now + 600, now + 1200), item("b", now + 3600, now + 7200)};
    // Starts exactly at midnight, the first moment that counts as tomorrow.
    std::vector<Item> tomorrow{item("c", london(22, 0, 0), london(22, 1, 0)),
                               item("d", london(22, 9, 0), london(22, 10, 0))};
    EXPECT_EQ(CalendarPage::firstOfTomorrow(today, now), std::nullopt);
    EXPECT_EQ(CalendarPage::firstOfTomorrow(tomorrow, now), std::optional<size_t>(0));
    // With a and b in front, the first item of tomorrow is at index 2.
    auto both = today;
    both.insert(both.end(), tomorrow.begin(), tomorrow.end());
    EXPECT_EQ(CalendarPage::firstOfTomorrow(both, now), std::optional<size_t>(2));
    // An event that began yesterday and still runs is today's.
    EXPECT_EQ(CalendarPage::firstOfTomorrow({item("y", now - 86'400, now + 60)}, now), std::nullopt);
}

TEST_F(CalendarPageTest, JoinIsProminentForTimedEventsWithinFifteenMinutes) {
    // Start minus now is 1200, 600 and -600 in the three timed cases, against a limit of 900.
    EXPECT_FALSE(CalendarPage::joinIsProminent(item("in 20", now + 1200, now + 3000, "https://zoom.us/j/1"), now));
    EXPECT_TRUE(CalendarPage::joinIsProminent(item("in 10", now + 600, now + 3000, "https://zoom.us/j/1"), now));
    EXPECT_TRUE(CalendarPage::joinIsProminent(item("under way", now - 600, now + 600, "https://zoom.us/j/1"), now));
    EXPECT_FALSE(
        CalendarPage::joinIsProminent(item("all day", now - 600, now + 86'400, "https://zoom.us/j/1", true), now));
}

TEST_F(CalendarPageTest, ShowsTheAgendaWithJoinOnlyWhereThereIsALink) {
    // The demo agenda makes the page show its rows although the store was never given access. Two
    // of the four items have a link, so two Join buttons are expected.
    calendar.showDemo(
        {item("Design review", now - 1200, now + 600, "https://acme.zoom.us/j/1"),
         item("Lunch with Sam", now + 7200, now + 9000),
         item("Team stand-up", london(22, 9, 30), london(22, 9, 45), "https://meet.google.com/abc-defg-hij"),
         item("Ada's birthday", london(22, 0, 0), london(23, 0, 0), std::nullopt, true)});
    OffscreenHost host(1);
    auto joins = labels(host);
    EXPECT_EQ(std::count(joins.begin(), joins.end(), "Join"), 2);
    // Records the addresses it is asked to open, so the press starts no browser.
    platform::RecordingWorkspace workspace;
    platform::Workspace::setShared(&workspace);
    // Both buttons carry the same label; the press reaches the first, which belongs to the design
    // review.
    ASSERT_TRUE(press(host, "Join"));
    platform::Workspace::setShared(nullptr);
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"https://acme.zoom.us/j/1"});
    EXPECT_TRUE(ui::testing::matchesReference(renderView(page().background(View(ui::Color::black)), {440, 150}),
                                              "addons/testdata/calendar_page.png"));
}

TEST_F(CalendarPageTest, AnEmptyAgendaSaysSo) {
    // Access has to be set before check reads it. The store holds no events, so the page passes
    // the permission prompt and reaches the empty agenda.
    store.access = CalendarAccess::fullAccess;
    calendar.check();
    EXPECT_TRUE(ui::testing::matchesReference(renderView(page().background(View(ui::Color::black)), {440, 150}),
                                              "addons/testdata/calendar_page_empty.png"));
}

}  // namespace
}  // namespace pelko
