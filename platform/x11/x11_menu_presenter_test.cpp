// Pop-up menus on a private Xvfb: the menu opens at the pointer with the pointer grabbed, an
// XTest click or the keys pick an item, Escape and an outside press dismiss it, and every way
// of closing leaves no grab behind (another client can take the pointer at once).
#include "platform/x11/x11_menu_presenter.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/testing/test_env.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/virtual_display.h"

namespace pelko::platform {
namespace {

constexpr int screenWidth = 800, screenHeight = 600;
// X keysyms, not keycodes: pressKey looks up the keycode that the server's keyboard layout gives
// each one.
constexpr uint32_t kEscape = 0xff1b, kDown = 0xff54, kReturn = 0xff0d, kRight = 0xff53;

class X11MenuTest : public ::testing::Test {
protected:
    // Each step needs the one before it. The presenter borrows the keyboard that the window system
    // owns, so windows is made before menus. A skip or a failed assertion here keeps the test body
    // from running.
    void SetUp() override {
        if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
        std::string error;
        display = VirtualDisplay::start({screenWidth, screenHeight, true}, &error);
        ASSERT_TRUE(display) << error;
        connection = X11Connection::open(loop, display->name().c_str());
        ASSERT_TRUE(connection);
        driver = std::make_unique<X11Driver>(*connection);
        windows = std::make_unique<X11WindowSystem>(*connection);
        menus = std::make_unique<X11MenuPresenter>(*connection, windows->keyboard());
    }
    // Users go before what they use: the presenter holds references to the connection and to the
    // keyboard inside windows. This also runs after a skipped SetUp, where resetting the empty
    // pointers does nothing.
    void TearDown() override {
        menus.reset();
        windows.reset();
        driver.reset();
        connection.reset();
    }

    // One round is not enough: handling an event can send new requests, whose own events arrive
    // only after another sync.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            connection->sync();
            loop.runUntilIdle();
        }
    }
    void pressKey(uint32_t keysym) {
        auto code = windows->keyboard().keycodeFor(keysym);
        driver->key(code, true);
        driver->key(code, false);
        settle();
    }
    // Whether another client could take the pointer now: nothing of ours holds it.
    bool pointerIsFree() {
        // Asked over a second connection because X refuses a grab only when a different client
        // holds the pointer; our own connection could simply grab again.
        auto* other = xcb_connect(display->name().c_str(), nullptr);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        auto* reply =
            xcb_grab_pointer_reply(other,
                                   xcb_grab_pointer(other, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                    XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr);
        // A missing reply counts as not free, so a failed request cannot pass for a released grab.
        bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        xcb_ungrab_pointer(other, XCB_CURRENT_TIME);
        xcb_disconnect(other);
        return free;
    }
    // The middle of a top-level row, in global points.
    Point row(size_t index) {
        // Needs an open menu: at(0) throws without one. Global y grows upwards, so rows are
        // measured down from maxY. For row(3), top is the inset plus First, the divider and Off,
        // that is two row heights and one divider height; half a row more reaches the middle of
        // Second.
        Rect frame = menus->frames().at(0);
        double top = ui::MenuTracker::verticalInset;
        for (size_t i = 0; i < index; ++i)
            top += items[i].divider ? ui::MenuTracker::dividerHeight : ui::MenuTracker::rowHeight;
        return {frame.minX() + 40, frame.maxY() - top - ui::MenuTracker::rowHeight / 2};
    }
    void open(Point at) {
        driver->moveTo(at);
        // A dismissal is stored as "none", so an empty closedWith still means that the callback
        // has not run.
        menus->popUp(items, at, [this](const std::optional<ui::MenuItem>& c) { closedWith = c ? c->title : "none"; });
        settle();
    }

    ManualRunLoop loop;
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11Driver> driver;
    std::unique_ptr<X11WindowSystem> windows;
    std::unique_ptr<X11MenuPresenter> menus;
    std::vector<std::string> acted;
    std::optional<std::string> closedWith;
    // Every action only records its title in acted, so a test sees which items ran and in what
    // order. Row indexes count the divider: First 0, divider 1, Off 2, Second 3, More 4.
    std::vector<ui::MenuItem> items = [this] {
        auto act = [this](std::string title) { return ui::MenuItem{title, [this, title] { acted.push_back(title); }}; };
        ui::MenuItem off = act("Off");
        off.disabled = true;
        ui::MenuItem more = act("More");
        more.submenu = {act("Inner")};
        return std::vector<ui::MenuItem>{act("First"), ui::MenuItem::separator(), off, act("Second"), more};
    }();
};

TEST_F(X11MenuTest, OpensAtThePointerAndAClickOnAnItemRunsIt) {
    open({200, 500});
    ASSERT_TRUE(menus->isShowing());
    ASSERT_EQ(menus->windows().size(), 1u);
    // The top left corner sits one point right of and one below the pointer: 200 + 1 and, with y
    // upwards, 500 - 1.
    EXPECT_EQ(menus->frames()[0].minX(), 201);
    EXPECT_EQ(menus->frames()[0].maxY(), 499);
    EXPECT_TRUE(menus->grabsPointer());
    EXPECT_FALSE(pointerIsFree());

    driver->moveTo(row(3));
    settle();
    // The hovered row is lit in the menu's window.
    const X11PanelWindow* window = menus->windows()[0];
    Rect frame = menus->frames()[0];
    Point lit = row(3);
    // Window pixels count down from the top edge, so y is flipped against maxY.
    uint32_t pixel = driver->pixel(window->windowNumber(), int(lit.x - frame.minX()), int(frame.maxY() - lit.y));
    EXPECT_GT(pixel & 0xff, 0xc0u) << std::hex << pixel;  // blue
    driver->writeScreenshot(paths::temporary() / "pelko-menu.png");

    driver->click();
    settle();
    EXPECT_FALSE(menus->isShowing());
    EXPECT_EQ(acted, std::vector<std::string>{"Second"});
    EXPECT_EQ(closedWith, "Second");
    EXPECT_TRUE(pointerIsFree());
}

TEST_F(X11MenuTest, EscapeAndAnOutsidePressCloseItWithoutActingAndLeaveNoGrab) {
    open({200, 500});
    pressKey(kEscape);
    EXPECT_FALSE(menus->isShowing());
    EXPECT_EQ(closedWith, "none");
    EXPECT_TRUE(pointerIsFree());

    // Cleared so that the "none" left by Escape cannot satisfy the check after the outside press.
    closedWith.reset();
    open({200, 500});
    driver->moveTo(row(2));  // the disabled row: a click there keeps the menu
    driver->click();
    settle();
    EXPECT_TRUE(menus->isShowing());
    driver->moveTo({600, 100});
    driver->click();
    settle();
    EXPECT_FALSE(menus->isShowing());
    EXPECT_EQ(closedWith, "none");
    EXPECT_TRUE(acted.empty());
    EXPECT_TRUE(pointerIsFree());

    // Going away with a menu open lets go too.
    open({200, 500});
    EXPECT_FALSE(pointerIsFree());
    menus.reset();
    // Requests of two clients have no order between them: the release must reach the server before
    // the other client asks.
    connection->sync();
    EXPECT_TRUE(pointerIsFree());
}

TEST_F(X11MenuTest, TheKeysWalkTheItemsIntoASubmenuAndPick) {
    open({200, 500});
    // Down passes over the divider and the disabled row: First, Second, More. Right then opens the
    // submenu with Inner already selected, so Return picks it without another Down.
    pressKey(kDown);
    pressKey(kDown);
    pressKey(kDown);
    pressKey(kRight);
    ASSERT_EQ(menus->windows().size(), 2u);
    // The submenu overlaps its parent's right edge by three points.
    EXPECT_EQ(menus->frames()[1].minX(), menus->frames()[0].maxX() - 3);
    pressKey(kReturn);
    EXPECT_FALSE(menus->isShowing());
    EXPECT_EQ(acted, std::vector<std::string>{"Inner"});
    EXPECT_TRUE(pointerIsFree());
}

}  // namespace
}  // namespace pelko::platform
