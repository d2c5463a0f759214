// The moments options: which rows show, what each control stores, and the wind-down time on a
// day whose clock skips it.
#include "moments/moments_options.h"

#include <gtest/gtest.h>

#include "platform/defaults.h"
#include "platform/testing/test_env.h"
#include "platform/time_zone.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

// Declaration order matters: TZ is set before anything reads the current zone, the defaults exist
// before the settings built on them, and the options refer to those settings.
struct MomentsOptionsTest : ::testing::Test {
    pelko::testing::ScopedEnv zone{"TZ", "Europe/London"};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    Settings settings{*defaults};
    MomentsOptions options{settings};
    Date day = platform::TimeZone::named("Europe/London")->date(2026, 6, 1, 12, 0);

    // Builds and lays out the rows afresh on each call, so a setting changed between two calls
    // shows in the second. The labels come from the accessibility elements, not from pixels.
    std::vector<std::string> labels() {
        ui::OffscreenHost host(1);
        host.update(ui::VStack(0, options.rows(day)), {480, 700});
        return ui::testing::labelsOf(host.accessibilityElements());
    }
    bool shows(const std::string& label) {
        auto all = labels();
        return std::find(all.begin(), all.end(), label) != all.end();
    }
};

// Relies on a fresh store having the morning, leave and wind-down moments switched on.
TEST_F(MomentsOptionsTest, EachSwitchStoresItsKindAndTheTimesShowOnlyWithTheirMoments) {
    EXPECT_TRUE(shows("Good morning"));
    EXPECT_TRUE(shows(MomentsOptions::leaveTitle));
    EXPECT_TRUE(shows(MomentsOptions::windDownTitle));
    options.set(MomentKind::leave, false);
    options.set(MomentKind::windDown, false);
    EXPECT_FALSE(shows(MomentsOptions::leaveTitle));
    EXPECT_FALSE(shows(MomentsOptions::windDownTitle));
    EXPECT_EQ(settings.leaveMinutes.get(), 30);  // kept

    for (const auto& s : MomentsOptions::switches()) options.set(s.kind, false);
    // Switching off the last kind stores an empty list; switching one on afterwards starts from
    // that list and not from the initial set.
    EXPECT_EQ(defaults->stringArrayForKey("moments"), std::vector<std::string>{});
    options.set(MomentKind::ready, true);
    EXPECT_EQ(defaults->stringArrayForKey("moments"), std::vector<std::string>{"ready"});
}

TEST_F(MomentsOptionsTest, TheLeavePickerOffersItsChoicesAndLeavesAnyOtherNumberAlone) {
    EXPECT_EQ(options.leaveIndex(), 1);  // 30
    EXPECT_EQ(MomentsOptions::leaveText(45), "45 minutes before");
    settings.leaveMinutes = 20;
    EXPECT_EQ(options.leaveIndex(), std::nullopt);
    // Asking for the index of a number outside the choices must not replace it; 20 stays until
    // something is chosen.
    EXPECT_EQ(defaults->integerForKey("leaveMinutes"), 20);
    options.chooseLeave(90);
    EXPECT_EQ(defaults->integerForKey("leaveMinutes"), 90);
}

TEST_F(MomentsOptionsTest, WindDownShowsTheStoredTimeAndTheNextExistingOneWhenTheClockSkipsIt) {
    EXPECT_EQ(options.windDownShown(day), (std::pair<int, int>{22, 30}));
    options.pickWindDown(23, 5);
    // 23 × 60 + 5 = 1385.
    EXPECT_EQ(defaults->integerForKey("windDownAt"), 1385);

    // 29 March 2026 goes from 00:59 to 02:00: a wind-down at 01:30 shows as 02:00, and stays stored.
    options.pickWindDown(1, 30);
    // Noon is used because windDownShown() takes just the calendar day from the date; the hour
    // comes from the setting.
    const Date skipped = platform::TimeZone::named("Europe/London")->date(2026, 3, 29, 12, 0);
    EXPECT_EQ(options.windDownShown(skipped), (std::pair<int, int>{2, 0}));
    // 1 × 60 + 30 = 90: showing 02:00 must not write 120 back, or later days would show the
    // shifted time too.
    EXPECT_EQ(settings.windDownAt.get(), 90);
}

}  // namespace
}  // namespace pelko
