/*
 * Checks the rules that the hand-kept add-on lists and the choice of the first enabled set must
 * meet, using only static data and no settings store.
 */
#include "addons/add_on.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelko {
namespace {

TEST(AddOnTest, ANewUserStartsWithTheTenStarters) {
    auto set = AddOn::initial(std::nullopt, false);
    EXPECT_EQ(set, AddOn::starters());
    EXPECT_EQ(set.size(), 10u);
    for (auto a : {AddOn::clipboard, AddOn::capture, AddOn::teleprompter, AddOn::codex}) EXPECT_FALSE(set.count(a));
}

TEST(AddOnTest, AnUpdateSwitchesNothingOn) {
    EXPECT_TRUE(AddOn::initial(std::nullopt, true).empty());
}

TEST(AddOnTest, ASavedChoiceIsKeptEvenNoneAtAll) {
    EXPECT_TRUE(AddOn::initial(std::vector<std::string>{}, false).empty());
    // "gone" is no add-on's raw name, so it is dropped without spoiling the rest of the list.
    EXPECT_EQ(AddOn::initial(std::vector<std::string>{"notes", "gone"}, true), std::set<AddOn>{AddOn::notes});
}

TEST(AddOnTest, GalleryAndGroupsHoldEveryAddOnOnce) {
    auto all = AddOn::allCases();
    auto gallery = AddOn::gallery();
    // The groups are joined into one list so that both can be checked alike: equal size and a
    // count of one for each add-on rule out gaps and repeats.
    std::vector<AddOn> grouped;
    for (auto& [title, list] : AddOn::groups()) grouped.insert(grouped.end(), list.begin(), list.end());
    for (auto* list : {&gallery, &grouped}) {
        EXPECT_EQ(list->size(), all.size());
        for (AddOn a : all) EXPECT_EQ(std::count(list->begin(), list->end(), a), 1) << a.rawName();
    }
    EXPECT_EQ(AddOn::groups().front().first, "Your day");
}

TEST(AddOnTest, ShortTitlesFallBackToTheTitle) {
    EXPECT_EQ(AddOn(AddOn::clipboard).shortTitle(), "Clipboard");
    EXPECT_EQ(AddOn(AddOn::weather).shortTitle(), "Weather");
    EXPECT_EQ(AddOn(AddOn::stats).symbol(), "gauge.with.dots.needle.50percent");
    EXPECT_EQ(AddOn(AddOn::whereWasI).title(), "Where was I?");
}

}  // namespace
}  // namespace pelko
