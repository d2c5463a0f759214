// The status icon against a fake StatusNotifierWatcher on a private bus: the item registers,
// shows its title, tooltip and icon, exports its menu (rebuilt on AboutToShow), acts on a
// click, follows the host's opening and closing, and registers again with a watcher that
// comes back. A host's calls run on another thread while the run loop turns this one.
#include "platform/linux/status_notifier.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <future>

#include "platform/testing/fake_status_watcher.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/test_env.h"

namespace pelko::platform {
namespace {

constexpr const char* itemInterface = "org.kde.StatusNotifierItem";

using FakeStatusWatcher = pelko::testing::FakeStatusWatcher;
using Host = pelko::testing::FakeStatusHost;
using Pixmap = sdbus::Struct<int32_t, int32_t, std::vector<uint8_t>>;
using Row = Host::Row;

// Sets up a private bus with a fake watcher, the bar under test and a fake host that asks as a
// tray would. `acted` collects the chosen items and `builds` counts the rebuilds of the menu.
class StatusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        // The watcher is there before the bar, so the first registration finds one unless a test
        // removes it.
        watcher = std::make_unique<FakeStatusWatcher>(bus.address());
        bar = StatusNotifierBar::make(loop, sdbus::createSessionBusConnectionWithAddress(bus.address()));
        ASSERT_TRUE(bar);
        host = std::make_unique<Host>(bus.address());
    }
    void TearDown() override {
        // The item and the bar go while the bus and the loop are still there to take the bar's
        // farewell.
        item.reset();
        bar.reset();
    }

    // The item as the program makes it: its menu rebuilt each time it is about to show.
    void makeItem() {
        // The item is filled in after statusItem() returns. That is in time, because registration
        // is a posted task and the loop does not turn before the test waits.
        item = bar->statusItem(StatusBar::squareLength);
        item->symbolName = "capsule.fill";
        item->accessibilityDescription = "Pelko";
        item->menu = std::make_shared<Menu>();
        item->menu->menuNeedsUpdate = [this](Menu& m) {
            ++builds;
            m.removeAllItems();
            m.addItem({"Settings…", "showSettings", ",", [this] { acted.push_back("settings"); }});
            if (withUpdates) m.addItem({"Check for Updates…", "checkForUpdates", "", [] {}});
            m.addItem(MenuItem::separator());
            m.addItem({"Quit_Now", "terminate", "q", [this] { acted.push_back("quit"); }});
        };
        // Built once by hand so the menu has items before any host asks. The count is then reset,
        // so `builds` covers only the rebuilds that the host causes.
        item->menu->menuNeedsUpdate(*item->menu);
        builds = 0;
    }
    bool waitForRegistrations(size_t count) {
        return loop.runWhileWaiting([&] { return watcher && watcher->items().size() >= count; },
                                    pelko::testing::liveLimit);
    }
    // A call as the host makes it, from another thread while this one turns the loop.
    template <class Call>
    auto asHost(Call call) {
        // Made on this thread, the call would block the very loop that has to answer it. The
        // lambda may capture by reference because get() waits for the other thread before this
        // function returns.
        auto future = std::async(std::launch::async, [&] { return call(); });
        loop.runWhileWaiting([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                             pelko::testing::liveLimit);
        // An exception from the call is thrown again here, on the test's thread, which lets
        // EXPECT_THROW see a D-Bus error.
        return future.get();
    }
    template <class T>
    T property(const char* name) {
        return asHost(
                   [&] { return host->property(bar->serviceName(), StatusNotifierBar::itemPath, itemInterface, name); })
            .template get<T>();
    }
    std::pair<uint32_t, Host::Layout> layout() {
        return asHost([&] { return host->layout(bar->serviceName()); });
    }
    bool aboutToShow() {
        return asHost([&] { return host->aboutToShow(bar->serviceName()); });
    }
    void event(int32_t id, const std::string& kind) {
        asHost([&] {
            host->event(bar->serviceName(), id, kind);
            return 0;
        });
    }

    // The loop comes first because the bus is built on it, and members are destroyed in reverse
    // order.
    SystemRunLoop loop;
    pelko::testing::PrivateBus bus{loop};
    std::unique_ptr<FakeStatusWatcher> watcher;
    std::unique_ptr<StatusNotifierBar> bar;
    std::unique_ptr<Host> host;
    std::shared_ptr<StatusItem> item;
    std::vector<std::string> acted;
    bool withUpdates = false;
    int builds = 0;
};

TEST_F(StatusNotifierTest, RegistersWithTheWatcherWithItsTitleTooltipAndIconInSeveralSizes) {
    makeItem();
    ASSERT_TRUE(waitForRegistrations(1));
    EXPECT_EQ(watcher->items(), std::vector<std::string>{bar->serviceName()});
    // The watcher lists the item before its reply has reached the bar, so the bar's own state
    // needs a second wait.
    loop.runWhileWaiting([&] { return bar->isRegistered(); }, pelko::testing::liveLimit);
    EXPECT_TRUE(bar->isRegistered());

    EXPECT_EQ(property<std::string>("Title"), "Pelko");
    auto tip = property<sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>>("ToolTip");
    EXPECT_EQ(tip.get<2>(), "Pelko");
    EXPECT_TRUE(property<bool>("ItemIsMenu"));
    EXPECT_EQ(property<sdbus::ObjectPath>("Menu"), std::string(StatusNotifierBar::menuPath));
    auto icon = property<std::vector<Pixmap>>("IconPixmap");
    ASSERT_EQ(icon.size(), std::size(StatusNotifierBar::iconSizes));
    for (size_t i = 0; i < icon.size(); ++i) {
        const int size = StatusNotifierBar::iconSizes[i];
        EXPECT_EQ(icon[i].get<0>(), size);
        EXPECT_EQ(icon[i].get<1>(), size);
        const auto& bytes = icon[i].get<2>();
        // Four bytes a pixel without padding: the 16-pixel picture has 16 * 16 * 4 = 1024.
        ASSERT_EQ(bytes.size(), size_t(size * size * 4));
        // ARGB in network order: the glyph is drawn in opaque white.
        bool white = false;
        for (size_t p = 0; p + 3 < bytes.size(); p += 4)
            white = white || (bytes[p] == 255 && bytes[p + 1] == 255 && bytes[p + 2] == 255 && bytes[p + 3] == 255);
        EXPECT_TRUE(white) << size;
        // The first byte is the alpha of the top left pixel.
        EXPECT_EQ(bytes[0], 0) << "the corner is clear";
    }
}

TEST_F(StatusNotifierTest, AboutToShowRebuildsTheMenuAndAClickActsOnItsItem) {
    makeItem();
    ASSERT_TRUE(waitForRegistrations(1));
    auto [first, root] = layout();
    // The separator takes an id like any other entry, so Quit is 3, and its underscore comes out
    // doubled.
    EXPECT_EQ(Host::rows(root), (std::vector<Row>{{1, "Settings…"}, {2, "-"}, {3, "Quit__Now"}}));
    EXPECT_FALSE(aboutToShow()) << "nothing changed since the host's last look";
    // The host's question did rebuild the menu; the answer was false because the new items read
    // the same as the old.
    EXPECT_EQ(builds, 1);

    withUpdates = true;
    // The added entry changes the walk's text, so the revision moves past the one that layout()
    // fetched.
    EXPECT_TRUE(aboutToShow());
    EXPECT_EQ(builds, 2);
    auto [second, updated] = layout();
    EXPECT_GT(second, first);
    // Every entry after the new one moves up an id: Quit was 3 and is now 4, which is the id
    // clicked below.
    EXPECT_EQ(Host::rows(updated),
              (std::vector<Row>{{1, "Settings…"}, {2, "Check for Updates…"}, {3, "-"}, {4, "Quit__Now"}}));

    std::vector<std::string> tracking;
    auto began = Menu::didBeginTracking().subscribe([&] { tracking.push_back("began"); });
    auto ended = Menu::didEndTracking().subscribe([&] { tracking.push_back("ended"); });
    event(0, "opened");
    EXPECT_TRUE(item->menu->isOpen());
    event(4, "clicked");
    EXPECT_EQ(acted, std::vector<std::string>{"quit"});
    EXPECT_FALSE(item->menu->isOpen());
    // The click has already closed the menu. A host still reports the closing afterwards, and that
    // must not end the tracking a second time.
    event(0, "closed");
    EXPECT_EQ(tracking, (std::vector<std::string>{"began", "ended"}));
    // The menu has only four ids, so 99 comes back to the host as an error, and the next line
    // checks that nothing was performed.
    EXPECT_THROW(event(99, "clicked"), sdbus::Error);
    EXPECT_EQ(acted.size(), 1u);

    // The token KDE's host gives before it passes a click on reaches the windows.
    std::vector<std::string> tokens;
    bar->onActivationToken([&](const std::string& token) { tokens.push_back(token); });
    asHost([&] {
        host->provideToken(bar->serviceName(), "token-1");
        return 0;
    });
    EXPECT_EQ(tokens, std::vector<std::string>{"token-1"});
}

TEST_F(StatusNotifierTest, AWatcherThatGoesAndComesBackGetsTheItemAgain) {
    makeItem();
    ASSERT_TRUE(waitForRegistrations(1));
    // Takes the watcher's name off the bus. The bar learns of it from NameOwnerChanged with an
    // empty new owner.
    watcher.reset();
    loop.runWhileWaiting([&] { return !bar->isRegistered(); }, pelko::testing::liveLimit);
    EXPECT_FALSE(bar->isRegistered());
    watcher = std::make_unique<FakeStatusWatcher>(bus.address());
    // The count is that of the new watcher, so reaching 1 means that the item was registered
    // again.
    ASSERT_TRUE(waitForRegistrations(1));
    EXPECT_EQ(watcher->items(), std::vector<std::string>{bar->serviceName()});
}

TEST_F(StatusNotifierTest, WithoutAWatcherItWaitsForOne) {
    // Gone before the item is made, so the posted registration finds no owner for the name and
    // gives up.
    watcher.reset();
    makeItem();
    // A round trip through the item: its registration, asked for before, has been tried.
    EXPECT_EQ(property<std::string>("Title"), "Pelko");
    EXPECT_FALSE(bar->isRegistered());
    watcher = std::make_unique<FakeStatusWatcher>(bus.address());
    // No one asks for the item again here: the new owner of the watcher's name is enough to bring
    // the registration about.
    ASSERT_TRUE(waitForRegistrations(1));
}

}  // namespace
}  // namespace pelko::platform
