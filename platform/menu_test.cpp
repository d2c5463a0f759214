/*
 * Drives menus without a host: one test opens and closes a menu whose delegate rebuilds it, the
 * other picks an item by title. The expected results pin down the order of building, announcing,
 * closing and acting.
 */
#include "platform/menu.h"

#include <gtest/gtest.h>

namespace pelko::platform {
namespace {

TEST(MenuTest, RebuildsOnEveryOpeningAndAnnouncesTracking) {
    Menu menu;
    int builds = 0;
    bool withUpdate = false;
    menu.menuNeedsUpdate = [&](Menu& m) {
        ++builds;
        // Without clearing first, the second opening would add its items to those of the first.
        m.removeAllItems();
        m.addItem({"Settings…", "showSettings", ","});
        if (withUpdate) m.addItem({"Check for Updates…", "checkForUpdates"});
        m.addItem(MenuItem::separator());
        m.addItem({"Quit Pelko", "terminate", "q"});
    };
    std::vector<std::string> tracking;
    auto began = Menu::didBeginTracking().subscribe([&] { tracking.push_back("began"); });
    auto ended = Menu::didEndTracking().subscribe([&] { tracking.push_back("ended"); });

    menu.open();
    EXPECT_EQ(menu.actionCount(), 2u);
    EXPECT_EQ(menu.items.size(), 3u);
    menu.close();
    // Changed while the menu is closed, so the extra item can appear only if the next opening asks
    // the delegate again.
    withUpdate = true;
    menu.open();
    EXPECT_EQ(menu.actionCount(), 3u);
    menu.close();
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(tracking, (std::vector<std::string>{"began", "ended", "began", "ended"}));
}

TEST(MenuTest, ChoosingAnItemClosesTheMenuThenActs) {
    Menu menu;
    bool openWhenActing = true;
    // The action records whether the menu was still open when it ran.
    menu.addItem({"Add-ons…", "showAddOns", "", [&] { openWhenActing = menu.isOpen(); }});
    menu.open();
    EXPECT_TRUE(menu.choose("Add-ons…"));
    EXPECT_FALSE(openWhenActing);
    EXPECT_FALSE(menu.choose("Nothing"));
}

}  // namespace
}  // namespace pelko::platform
