/*
 * Checks the raw names of the program's enumerations and the rules that link pages, add-ons and
 * activity titles. One template does the round trip for each type, through its allCases(),
 * rawName() and parse function. Separate tests then pin single names and the page order, which a
 * round trip cannot confirm.
 */
#include <gtest/gtest.h>

#include "addons/add_on.h"
#include "core/camera_layout.h"
#include "core/display_choice.h"
#include "core/notch_page.h"
#include "core/notch_presentation.h"
#include "moments/moment_kind.h"
#include "notch/live_extra.h"

namespace pelko {
namespace {

// Every case reads back from its raw name, and names are exact.
template <class E, class Parse>
void expectRoundTrip(const std::vector<E>& all, Parse parse, size_t count) {
    // The number is written out by hand in the test, so adding or removing a case fails here until
    // it is updated.
    EXPECT_EQ(all.size(), count);
    for (E e : all) {
        EXPECT_EQ(parse(e.rawName()), e) << e.rawName();
        std::string upper(e.rawName());
        // Changing the first letter alone, as from "tray" to "Tray", must make the name unknown.
        upper[0] = char(std::toupper(upper[0]));
        EXPECT_FALSE(parse(upper).has_value()) << upper;
    }
    EXPECT_FALSE(parse("").has_value());
}

TEST(EnumerationsTest, RawNamesRoundTripExactly) {
    expectRoundTrip(AddOn::allCases(), parseAddOn, 25);
    expectRoundTrip(LiveExtra::allCases(), parseLiveExtra, 8);
    expectRoundTrip(MomentKind::allCases(), parseMomentKind, 6);
    expectRoundTrip(NotchPage::allCases(), parseNotchPage, 22);
    expectRoundTrip(NotchPresentation::allCases(), parseNotchPresentation, 19);
    expectRoundTrip(DisplayChoice::allCases(), parseDisplayChoice, 3);
    expectRoundTrip(CameraArea::allCases(), parseCameraArea, 3);
}

// If two names in a table were swapped, reading and writing through that table would still agree
// and the round trip would pass. These checks tie chosen enumerators to their literal names
// instead.
TEST(EnumerationsTest, DeclarationOrdersAreTheStoredOnes) {
    EXPECT_EQ(AddOn(AddOn::tray).rawName(), "tray");
    EXPECT_EQ(AddOn(AddOn::screenshots).rawName(), "screenshots");
    EXPECT_EQ(MomentKind::allCases().front(), MomentKind::morning);
    EXPECT_EQ(NotchPresentation(NotchPresentation::agent).rawName(), "agent");
    EXPECT_EQ(NotchPage(NotchPage::whereWasI).rawName(), "whereWasI");
    EXPECT_EQ(DisplayChoice(DisplayChoice::builtIn).rawName(), "builtIn");
}

// The list has 20 of the 22 pages: mirror and gallery are not part of the default order.
TEST(NotchPageTest, DefaultOrderIsMediaClockThenTheAddOnPages) {
    std::vector<std::string_view> names;
    for (NotchPage p : NotchPage::defaultOrder()) names.push_back(p.rawName());
    EXPECT_EQ(names, (std::vector<std::string_view>{"media",    "clock",      "tray",      "clipboard", "calendar",
                                                    "weather",  "notes",      "stats",     "focus",     "whereWasI",
                                                    "moments",  "codex",      "reminders", "batteries", "teleprompter",
                                                    "launcher", "calculator", "breathe",   "warm",      "drives"}));
}

// The saved pages come first in their saved order, and the missing ones follow in default order.
// After notes and media the next is clock, because media, the first default page, is already
// placed.
TEST(NotchPageTest, ASavedOrderSurvivesNewPages) {
    auto order = NotchPage::completeOrder({NotchPage::notes, NotchPage::media});
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], NotchPage::notes);
    EXPECT_EQ(order[1], NotchPage::media);
    EXPECT_EQ(order[2], NotchPage::clock);
    auto one = NotchPage::completeOrder({NotchPage::notes});
    // Compared as sets, since only completeness matters here: one saved page must bring in all the
    // others.
    EXPECT_EQ(std::set<NotchPage>(one.begin(), one.end()),
              std::set<NotchPage>(NotchPage::defaultOrder().begin(), NotchPage::defaultOrder().end()));
    // Pages outside the default order are dropped from a saved one, so nothing is left of this
    // list and the plain default results.
    auto odd = NotchPage::completeOrder({NotchPage::gallery, NotchPage::mirror});
    EXPECT_EQ(odd, NotchPage::defaultOrder());
}

// A page and its add-on must share a raw name and lead back to each other. Add-ons without a page
// are passed over in the loop, and the lists after it name pages and add-ons that must have no
// counterpart.
TEST(NotchPageTest, AddOnPagesMapBothWays) {
    for (AddOn a : AddOn::allCases()) {
        if (auto page = a.page()) {
            EXPECT_EQ(page->rawName(), a.rawName());
            EXPECT_EQ(page->addOn(), a);
        }
    }
    for (auto p : {NotchPage::media, NotchPage::clock, NotchPage::mirror, NotchPage::gallery})
        EXPECT_FALSE(NotchPage(p).addOn().has_value());
    for (auto a : {AddOn::lockArt, AddOn::awake, AddOn::colour, AddOn::downloads, AddOn::capture, AddOn::headphones,
                   AddOn::screenshots})
        EXPECT_FALSE(AddOn(a).page().has_value());
}

// A presentation without a title gives an empty string, not an absent value.
TEST(NotchPresentationTest, OnlyLiveActivitiesHaveTitles) {
    EXPECT_EQ(NotchPresentation(NotchPresentation::focus).activityTitle(), "Focus session");
    EXPECT_EQ(NotchPresentation(NotchPresentation::agent).activityTitle(), "AI at work");
    EXPECT_EQ(NotchPresentation(NotchPresentation::song).activityTitle(), "");
    EXPECT_EQ(NotchPresentation(NotchPresentation::closed).activityTitle(), "");
}

}  // namespace
}  // namespace pelko
