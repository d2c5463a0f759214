// The clock settings on a clock of their own: cities, home time and alarms, each a call into it.
#include <gtest/gtest.h>

#include "clock/clock_state.h"
#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"
#include "settings/settings_pane_test_support.h"
#include "settings/settings_panes.h"
#include "settings/settings_view.h"

namespace pelko {
namespace {

using namespace ui;
using Place = SettingsWindow::Place;

// Members are destroyed in reverse order and before the base, so the clock goes while the loop and
// the defaults it was built on still exist. The zone is set before the constructor body makes the
// clock.
class ClockPaneTest : public pelko::testing::SettingsPaneTest {
protected:
    pelko::testing::ScopedEnv zone{"TZ", "Europe/London"};
    std::shared_ptr<ClockState> clock;

    // The start is noon UTC on 15 December 2026, and London keeps UTC in winter, so the pane's
    // local time is noon too. The 13:00 alarm below rests on this.
    ClockPaneTest() : SettingsPaneTest(1'797'336'000) {  // 2026-12-15 10:40 UTC
        clock = std::make_shared<ClockState>(loop, *defaults, ClockState::StartsLive::no);
        ClockState::preview = clock;
        window.show(Place::of(Place::Kind::clock));
    }
    ~ClockPaneTest() override { ClockState::preview.reset(); }
};

TEST(ClockPaneNames, TheCityOfAZone) {
    EXPECT_EQ(ClockPane::cityName("America/New_York"), "New York");
    EXPECT_EQ(ClockPane::cityName("America/Argentina/Buenos_Aires"), "Buenos Aires");
    EXPECT_EQ(ClockPane::cityName("UTC"), "UTC");
}

TEST_F(ClockPaneTest, WithoutAClockItSaysSo) {
    // The fixture still holds its clock here, so the pane must be looking at the preview pointer.
    ClockState::preview.reset();
    EXPECT_TRUE(element("The clock isn't running."));
}

TEST_F(ClockPaneTest, CitiesMoveGoAndComeFromTheSearch) {
    const auto before = clock->worldCities.get();
    ASSERT_GE(before.size(), 2u);
    // Redraws through the host, so that the next press finds the rows as they are now.
    elements();
    ASSERT_TRUE(ui::testing::pressLabelled(host, "Remove " + before[0].name));
    ASSERT_EQ(clock->worldCities.get().size(), before.size() - 1);
    elements();
    ASSERT_TRUE(ui::testing::pressLabelled(host, "Move down"));  // the first city's
    // With cities A, B, C, removing A leaves B, C, and moving B down gives C, B: index 1 holds the
    // old second city.
    EXPECT_EQ(clock->worldCities.get()[1].id, before[1].id);

    auto field = element("Add a city");
    ASSERT_TRUE(field && field->action);
    field->action();
    host.keyDown({0, "san fran", 0});
    elements();
    ASSERT_TRUE(element("San Francisco"));
    ASSERT_TRUE(ui::testing::pressLabelled(host, "Add"));
    EXPECT_EQ(clock->worldCities.get().back().name, "San Francisco");
    EXPECT_FALSE(element("Added"));  // the search is empty again
}

TEST_F(ClockPaneTest, AddAlarmMakesOneAnHourOnAndItsDaysAndSwitchEditIt) {
    elements();
    ASSERT_TRUE(ui::testing::pressLabelled(host, "Add Alarm"));
    ASSERT_EQ(clock->alarms.get().size(), 1u);
    // A copy, so the later edits don't change it.
    const auto alarm = clock->alarms.get()[0];
    EXPECT_EQ(alarm.hour, 13);  // noon in London, an hour on
    EXPECT_EQ(alarm.minute, 0);
    element("Monday")->action();  // below the fold: as an assistive technology would
    // Monday is the lowest bit of the day mask. The other four days are added to it, and each
    // element() call redraws first.
    EXPECT_EQ(clock->alarms.get()[0].repeatDays, 1);
    for (const char* day : {"Tuesday", "Wednesday", "Thursday", "Friday"}) {
        element(day)->action();
    }
    EXPECT_EQ(clock->alarms.get()[0].repeatDays, ClockState::weekdays);
    EXPECT_EQ(element("Time")->value, "13:00");
    // One step is one minute, 13:00 to 13:01.
    element("Time")->increment();
    EXPECT_EQ(clock->alarms.get()[0].minute, 1);
    element("On")->action();
    EXPECT_FALSE(clock->alarms.get()[0].enabled);
    element("Delete alarm")->action();
    EXPECT_TRUE(clock->alarms.get().empty());
}

}  // namespace
}  // namespace pelko

namespace pelko {
namespace {

TEST_F(ClockPaneTest, ThePaneMatchesTheReference) {
    // Fixed hour, label, days and loop time keep the picture the same from run to run.
    clock->addAlarm(7, 30, std::string("Run"), ClockState::weekdays, loop.now());
    OffscreenHost pictures(1, {}, &loop);
    Bitmap picture = pictures.render(SettingsView(window), {kSettingsWidth, kSettingsHeight});
    EXPECT_TRUE(ui::testing::matchesReference(picture, "settings/testdata/clock_pane.png"));
}

}  // namespace
}  // namespace pelko
