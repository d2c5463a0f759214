// The reminders and batteries pages as a user meets them through a host: the access states,
// ticking and taking back, adding from the field, the due texts, the rings and their grid.
// Pictures of each.
#include <gtest/gtest.h>

#include <iostream>

#include "addons/page_test_support.h"
#include "monitors/battery_monitor.h"
#include "more_addons/batteries_page.h"
#include "more_addons/reminders_page.h"
#include "platform/keys.h"
#include "platform/locale_text.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using namespace ui::testing;
using namespace pelko::testing;
using Access = platform::CalendarAccess;
using Device = DeviceBatteries::Device;

// Fixes the zone, the language and the clock, so that texts and pictures do not depend on the
// machine or the day. The host and the derived fixtures' models use the loop, which is therefore
// declared before them and destroyed after them.
struct PageTest : ::testing::Test {
    pelko::testing::ScopedEnv zone{"TZ", "UTC"};
    pelko::testing::ScopedEnv locale{"LANG", "en_GB.UTF-8"};
    platform::ManualRunLoop loop{platform::TimeZone::utc().date(2026, 12, 15, 10, 0)};
    OffscreenHost host{2, {}, &loop};

    PageTest() { platform::RunLoop::setMain(&loop); }
    ~PageTest() override { platform::RunLoop::setMain(nullptr); }
    // Twice: what appearing refreshes is drawn in the second frame.
    virtual View page() = 0;
    // Calls `page()` anew for each frame, so the second view tree is built from the state that
    // appearing has just changed.
    Bitmap show() {
        host.render(inNotch(page()), kInNotch);
        return host.render(inNotch(page()), kInNotch);
    }
    std::vector<std::string> labels() { return labelsOf(host.accessibilityElements()); }
    std::optional<Point> find(const std::string& label) { return centreOfLabelled(host, label); }
    bool press(const std::string& label) { return pressLabelled(host, label); }
};

// The list keeps a pointer to the store and reads its access while being constructed, so the store
// comes first. A test that sets `store.access` afterwards needs a refresh, by hand or by the page
// appearing, before `status` follows.
struct RemindersPageTest : PageTest {
    platform::MemoryReminderStore store;
    RemindersList list{loop, &store};
    int closes = 0;
    View page() override {
        // Counts the page's requests to close, as no notch is there to close. The time comes from
        // the manual loop, so what is due or overdue stays fixed.
        return RemindersPage{list, [this] { ++closes; }}.body(loop.now());
    }
    // Writes straight into the store without announcing a change, so the list learns of the
    // reminder at its next refresh.
    void put(const std::string& id, const std::string& title, std::optional<Date> due, bool hasTime,
             ::pelko::Color colour = colors::orange) {
        store.items.push_back(platform::Reminder{id, title, due, hasTime, colour});
    }
    // Draws after each key, so that the next key or search meets the page as this one left it.
    void key(uint32_t sym, std::string text = {}) {
        host.keyDown({sym, std::move(text), 0});
        show();
    }
};

// Only a state that was never decided offers to ask. Write-only access counts as no access here,
// because the list cannot read reminders with it.
TEST_F(RemindersPageTest, WithoutFullAccessItAsksFirstAndThenLeadsToTheSettings) {
    for (auto [access, button] :
         std::vector<std::pair<Access, std::string>>{{Access::notDetermined, "Allow"},
                                                     {Access::denied, "Open Settings"},
                                                     {Access::restricted, "Open Settings"},
                                                     {Access::writeOnly, "Open Settings"}}) {
        store.access = access;
        // `refresh()` copies the store's access into `status` and stops there, since none of these
        // states permits reading.
        list.refresh();
        show();
        EXPECT_TRUE(find(button)) << button;
        EXPECT_FALSE(find("New reminder"));
    }
    // The loop ended with write-only access, so the settings button is still on the page.
    ASSERT_TRUE(press("Open Settings"));
    EXPECT_EQ(store.settingsOpened, 1);
}

// Return is tried on an empty field, on a single space and on `Milk `. The first two add nothing;
// the third is stored without its trailing space.
TEST_F(RemindersPageTest, AllDoneKeepsTheFieldAndReturnAddsWhatWasTyped) {
    store.access = Access::fullAccess;
    show();  // appearing refreshes
    EXPECT_EQ(list.status.get(), Access::fullAccess);
    ASSERT_TRUE(press("New reminder"));
    key(platform::Keysym::returnKey);
    key(' ', " ");
    key(platform::Keysym::returnKey);
    EXPECT_TRUE(store.added.empty());
    for (char c : std::string("Milk ")) key(uint32_t(c), std::string(1, c));
    key(platform::Keysym::returnKey);
    EXPECT_EQ(store.added, std::vector<std::string>{"Milk"});
    // A successful save refreshes the list before it is reported, so the new row is there without
    // a further step.
    EXPECT_TRUE(find("Mark Milk as done"));
    key(platform::Keysym::escape);
    EXPECT_EQ(closes, 1);
}

// The manual clock stands still between the clicks, so the second one falls within the grace
// however slow the machine is.
TEST_F(RemindersPageTest, ATickStrikesTheRowAndASecondClickTakesItBack) {
    store.access = Access::fullAccess;
    put("1", "Buy milk", std::nullopt, false);
    show();
    ASSERT_TRUE(press("Mark Buy milk as done"));
    show();
    EXPECT_TRUE(list.ticked->contains("1"));
    ASSERT_TRUE(press("Undo"));
    show();
    EXPECT_TRUE(find("Mark Buy milk as done"));
    // Two seconds pass the grace of 1.5 s: the tick's timer still fires, but finds the id no
    // longer ticked and asks nothing of the store.
    loop.advance(2);
    EXPECT_TRUE(store.completed.empty());
}

// The expected time and date are made with the platform's own formatting, so the test checks which
// form is chosen and not how the language writes it. `now` is 10:00 on 15 December, which makes
// the 14th yesterday and the 16th tomorrow.
TEST_F(RemindersPageTest, DueTextsByDayWithTheTimeWhenThereIsOne) {
    auto utc = platform::TimeZone::utc();
    Date now = loop.now();
    Date nine = utc.date(2026, 12, 15, 9, 0);
    EXPECT_EQ(RemindersPage::when(nine, true, now), "Today, " + platform::shortTimeText(nine, utc));
    EXPECT_EQ(RemindersPage::when(utc.date(2026, 12, 15, 0, 0), false, now), "Today");
    EXPECT_EQ(RemindersPage::when(utc.date(2026, 12, 16, 0, 0), false, now), "Tomorrow");
    EXPECT_EQ(RemindersPage::when(utc.date(2026, 12, 14, 0, 0), false, now), "Yesterday");
    EXPECT_EQ(RemindersPage::when(utc.date(2026, 12, 17, 0, 0), false, now),
              platform::dateText(utc.date(2026, 12, 17, 0, 0), utc, "dMMM"));
    // The year is left out even when the date lies in another one.
    EXPECT_EQ(RemindersPage::when(utc.date(2027, 12, 17, 0, 0), false, now).find("2027"), std::string::npos);
}

// One page passes through three states, so the order matters: each picture starts from what the
// one before left in the list.
TEST_F(RemindersPageTest, Pictures) {
    auto utc = platform::TimeZone::utc();
    store.access = Access::fullAccess;
    put("1", "Call the dentist", utc.date(2026, 12, 15, 9, 0), true, colors::blue);  // overdue: red
    put("2", "Water the plants", utc.date(2026, 12, 15, 0, 0), false);               // today: not red
    put("3", "Book the train", utc.date(2026, 12, 17, 0, 0), false, colors::green);
    put("4", "Pick up the parcel", std::nullopt, false, colors::purple);
    show();
    // The clock does not move afterwards, so the picture catches the row ticked but not yet
    // completed.
    ASSERT_TRUE(press("Mark Water the plants as done"));
    EXPECT_TRUE(matchesReference(show(), "more_addons/testdata/reminders_page.png"));
    store.items.clear();
    // The first `show()` made the list subscribe to the store, so this signal is enough to empty
    // it.
    store.changed.send();
    EXPECT_TRUE(matchesReference(show(), "more_addons/testdata/reminders_all_done.png"));
    store.access = Access::notDetermined;
    // Updates the access and returns before reading, so the page changes because of `status` and
    // not because of the items.
    list.refresh();
    EXPECT_TRUE(matchesReference(show(), "more_addons/testdata/reminders_no_access.png"));
}

// `battery` is filled by hand, while `devices` reads from `source`, which must therefore be
// declared first.
struct BatteriesPageTest : PageTest {
    BatteryMonitor battery;
    platform::MemoryAccessoryBatteries source;
    DeviceBatteries devices{loop, &source};
    View page() override { return BatteriesPage{battery, devices}.body(opened); }
    // Taken once per test, so every frame gets the same opening time; reading the clock in
    // `page()` would make the page seem newly opened after each advance.
    Date opened = loop.now();
};

TEST_F(BatteriesPageTest, TheHealthButtonOpensTheHealthPageOnlyWithABatteryAndBackShowsTheGrid) {
    show();
    EXPECT_FALSE(find("Laptop Battery Health"));
    battery.hasBattery = true;
    battery.percent = 64;
    show();
    ASSERT_TRUE(press("Laptop Battery Health"));
    show();
    // Without this step the next frame would be drawn at the start of the slide.
    loop.advance(1);  // the page slides in
    show();
    EXPECT_TRUE(devices.showsAdvanced.get());
    EXPECT_TRUE(find("Low Power Mode, Off"));
    ASSERT_TRUE(press("Back"));
    EXPECT_FALSE(devices.showsAdvanced.get());
    // The flag is left set on purpose: without a battery the page must show the grid even when the
    // health page was asked for.
    devices.showsAdvanced = true;
    battery.hasBattery = false;  // the battery went: the grid again
    show();
    EXPECT_FALSE(find("Back"));
}

TEST_F(BatteriesPageTest, AppearingRefreshesAndLeavingShowsTheGridAgainNextTime) {
    show();
    // `show()` draws two frames, but the page appears once, so the source is read once.
    EXPECT_EQ(source.reads, 1);
    devices.showsAdvanced = true;
    // Drawing another view in the same host is what makes the page disappear and reset the flag.
    host.render(View(ui::Color::black), {10, 10});  // the page left the screen
    EXPECT_FALSE(devices.showsAdvanced.get());
}

TEST_F(BatteriesPageTest, Pictures) {
    battery.hasBattery = true;
    battery.percent = 64;
    battery.isCharging = true;
    source.items = {{platform::AccessoryBattery::Kind::keyboard, "K380", 21},
                    {platform::AccessoryBattery::Kind::mouse, "MX Anywhere", 20},
                    {platform::AccessoryBattery::Kind::touchpad, "Touchpad", 88},
                    {platform::AccessoryBattery::Kind::mouse, "Trackball", 55}};
    EXPECT_TRUE(matchesReference(show(), "more_addons/testdata/batteries_page.png"));
    battery.hasBattery = false;
    source.items.clear();
    // The page is already on screen and will not appear again, so the emptied source has to be
    // read by hand.
    devices.refresh();
    EXPECT_TRUE(matchesReference(show(), "more_addons/testdata/batteries_nothing.png"));
}

}  // namespace
}  // namespace pelko
