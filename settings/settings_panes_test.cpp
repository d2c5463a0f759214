// The panes driven as a user would, through the host's elements: each switch and picker writes
// its setting, the gates ask first, and the layout editor's move rule keeps hidden pages put.
#include "settings/settings_panes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/settings.h"
#include "platform/accessibility.h"
#include "platform/autostart.h"
#include "platform/defaults.h"
#include "platform/event_store.h"
#include "platform/panel_window.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/pop_up_menu.h"
#include "platform/ui/testing/picture_test.h"
#include "settings/accessibility_request.h"
#include "settings/settings_pane_test_support.h"
#include "settings/settings_view.h"
#include "settings/updater.h"

namespace pelko {
namespace {

using namespace ui;
using Place = SettingsWindow::Place;
using Kind = Place::Kind;
using Page = NotchPage;

// The target index counts only the shown pages. In the first case notes goes to 0, so the shown
// pages read notes, media, clock; they refill slots 0, 2 and 3 of the full order, and tray stays
// in slot 1.
TEST(LayoutEditorMoving, ShownPagesTradeSlotsAndTheRestStayPut) {
    struct Case {
        Page page;
        int to;
        std::vector<Page> shown, order, expected;
    };
    const std::vector<Case> cases = {
        // The hidden tray keeps its slot.
        {Page::notes,
         0,
         {Page::media, Page::clock, Page::notes},
         {Page::media, Page::tray, Page::clock, Page::notes},
         {Page::notes, Page::tray, Page::media, Page::clock}},
        // Past the end: the last of the shown.
        {Page::media,
         9,
         {Page::media, Page::clock, Page::notes},
         {Page::media, Page::tray, Page::clock, Page::notes},
         {Page::clock, Page::tray, Page::notes, Page::media}},
        {Page::clock, 1, {Page::media, Page::clock}, {Page::media, Page::clock}, {Page::media, Page::clock}},
        {Page::clock, 0, {}, {}, {}},
    };
    // The last two cases pin the edges: a page sent to the place it already has leaves the order
    // as it was, and empty lists give an empty order.
    for (const auto& c : cases) EXPECT_EQ(LayoutEditor::moving(c.page, c.to, c.shown, c.order), c.expected);
}

// The expected widths fit the smaller of 44 and 460 divided by the page count. Ten pages would
// give 46, which is held to 44; thirteen give about 35.4. A count of zero must give 44 too, so it
// can't go through the division.
TEST(LayoutEditorMoving, TileWidthShrinksFromElevenPages) {
    EXPECT_EQ(LayoutEditor::tileWidth(0), 44);
    EXPECT_EQ(LayoutEditor::tileWidth(10), 44);
    EXPECT_NEAR(LayoutEditor::tileWidth(13), 460.0 / 13, 1e-9);
}

// Puts in-memory screens, calendar and menus behind the shared services, so a pane reads what a
// test sets here and a test can count what the pane asked for. The host, window, settings and loop
// are inherited.
class PanesTest : public pelko::testing::SettingsPaneTest {
protected:
    platform::MemoryScreens screens;
    platform::MemoryEventStore calendar;
    MemoryMenuPresenter menus;

    PanesTest() {
        // The services keep the addresses of this fixture's members, so whatever is installed here
        // has to be taken out again in the destructor.
        platform::ScreensService::setShared(&screens);
        platform::EventStore::setShared(&calendar);
        MenuPresenter::setShared(&menus);
        platform::ScreenInfo main;
        // One screen with no housing, whose visible area is its whole frame. The tests about the
        // opening rows start from this.
        main.frame = main.visibleFrame = {0, 0, 1440, 900};
        screens.list = {main};
        // Pop-up buttons reach the same presenter that choose() asks, so a click on a picker
        // leaves its menu in `menus` for the test to pick from.
        host.showPopUpMenu = [](std::vector<MenuItem> items, Rect under) {
            MenuPresenter::shared().popUp(std::move(items), under);
        };
    }
    // A destructor's body runs before the members are destroyed, so the shared pointers are
    // cleared while their objects still exist. The accessibility grant and the forced trust answer
    // are process-wide and would otherwise carry over into the next test.
    ~PanesTest() override {
        platform::revokeAccessibility();
        platform::setProcessTrustedForAccessibility(std::nullopt);
        MenuPresenter::setShared(nullptr);
        platform::EventStore::setShared(nullptr);
        platform::ScreensService::setShared(nullptr);
    }

    // Goes to a place and returns the elements laid out for it. Tests that only need the layout
    // ignore the result.
    std::vector<AccessibilityElement> show(Place place) {
        window.show(place);
        return elements();
    }
    // Switches the row as a user would: a click on its switch (or its element's action).
    void flip(const std::string& label) {
        // Calls the element's action directly, so it also works for a row below the window's edge.
        // A failed ASSERT leaves only this helper; the calling test carries on.
        auto e = element(label);
        ASSERT_TRUE(e) << label;
        ASSERT_TRUE(e->action) << label;
        e->action();
    }
    // Scrolls the pane until the row is in the window.
    void reveal(const std::string& label) {
        // Each step moves the content by 40 points. It stops once the row's bottom edge is at
        // least 20 points above the window's bottom, when the row is gone, or after 50 steps, so a
        // pane that can't scroll further doesn't hang the test.
        ui::ScrollEvent wheel;
        wheel.location = {500, 360};
        wheel.deltaY = -10;
        for (int i = 0; i < 50 && element(label) && element(label)->frame.maxY() > kSettingsHeight - 20; ++i)
            host.scrollWheel(wheel);
    }
    void choose(const std::string& picker, const char* option) {
        // Unlike flip(), this sends real pointer events, so the row has to be inside the window
        // first; call reveal() for one further down. The click lands 20 points in from the
        // trailing edge, halfway up the row.
        auto e = element(picker);
        ASSERT_TRUE(e) << picker;
        // The pop-up button at the row's trailing end.
        host.pointerDown({e->frame.maxX() - 20, e->frame.midY()});
        host.pointerUp({e->frame.maxX() - 20, e->frame.midY()});
        // Checked apart from the choice, so a click that opened no menu is told from a menu that
        // lacks the option.
        ASSERT_TRUE(menus.shown()) << picker;
        ASSERT_TRUE(menus.choose(option)) << option;
    }
};

TEST_F(PanesTest, NotchPaneSwitchesWriteTheirSettings) {
    show(Place::of(Kind::notch));
    EXPECT_EQ(element("Volume")->value, "on");
    flip("Volume");
    EXPECT_FALSE(settings.showVolumeHUD.get());
    EXPECT_EQ(element("Volume")->value, "off");
    flip("A low or full battery");
    EXPECT_FALSE(settings.batteryAlerts.get());
    // Checks only that the button is there and takes the press, not where it leads.
    ASSERT_TRUE(ui::testing::pressLabelled(host, "Arrange pages"));
}

// What the notch pane asks its preview to play.
class RecordingPreview final : public NotchPreview {
public:
    // Keeps each request in order together with its lock screen flag, so a test can compare the
    // whole sequence and an extra or repeated call shows up too.
    void show(NotchPresentation presentation, bool lockScreen) override {
        played.push_back({presentation, lockScreen});
    }
    View view() override { return Rectangle().fill(ui::Color::black); }
    std::vector<std::pair<NotchPresentation, bool>> played;
};

TEST_F(PanesTest, PointingAtAnActivityRowOrSwitchingItPlaysItInThePreview) {
    auto preview = std::make_shared<RecordingPreview>();
    // The maker hands out this one recorder, so the test reads what the pane played. It is set
    // before show() so that the pane is built with it.
    setNotchPreviewMaker([preview] { return preview; });
    show(Place::of(Kind::notch));
    using Played = std::vector<std::pair<NotchPresentation, bool>>;
    auto pointAt = [&](const std::string& label) {
        auto e = element(label);
        ASSERT_TRUE(e) << label;
        host.pointerMoved({e->frame.midX(), e->frame.midY()});  // between the title and the switch
    };
    pointAt("Volume");
    EXPECT_EQ(preview->played, (Played{{NotchPresentation::volume, false}}));
    // Set behind the pane's back: pointing at a row whose setting is off must ask for the closed
    // notch, not for the brightness display.
    settings.showBrightnessHUD = false;
    pointAt("Brightness");  // off: the resting notch
    pointAt("On the Lock Screen too");  // nothing shows there here: nothing to play
    auto brightness = element("Brightness");
    // A click in the middle of the row, away from the switch at its end. It must neither write the
    // setting nor add to the played list.
    host.pointerDown({brightness->frame.midX(), brightness->frame.midY()});
    host.pointerUp({brightness->frame.midX(), brightness->frame.midY()});
    EXPECT_FALSE(settings.showBrightnessHUD.get()) << "only the switch switches";
    flip("Volume");
    // Pointing at Volume plays volume, pointing at Brightness while it is off plays closed, and
    // switching Volume off plays closed again. The lock screen row and the click inside the
    // Brightness row add nothing.
    EXPECT_EQ(preview->played, (Played{{NotchPresentation::volume, false},
                                       {NotchPresentation::closed, false},
                                       {NotchPresentation::closed, false}}));
    // The maker is not part of the fixture, so it is cleared here to keep this recorder out of
    // later tests.
    setNotchPreviewMaker({});
}

TEST_F(PanesTest, TheMeetingsSwitchAsksForTheCalendarOnlyWhenNeverAsked) {
    settings.calendarReminders = false;
    // Access was already refused once: the switch still writes the setting, but no second request
    // goes out.
    calendar.access = platform::CalendarAccess::denied;
    show(Place::of(Kind::notch));
    flip("Meetings, five minutes before");
    EXPECT_TRUE(settings.calendarReminders.get());
    EXPECT_EQ(calendar.accessRequests, 0);
    // Back to off, so that the next flip switches on again and is the one that may ask.
    settings.calendarReminders = false;
    calendar.access = platform::CalendarAccess::notDetermined;
    flip("Meetings, five minutes before");
    EXPECT_EQ(calendar.accessRequests, 1);
}

// The rows depend on the screens: the picker for the display is offered only once there is more
// than one.
TEST_F(PanesTest, TheOpeningRowsFollowTheHousingAndTheScreens) {
    show(Place::of(Kind::notch));
    // A screen without a housing: the handle and keep-in-view switches, no opening picker.
    EXPECT_TRUE(element("Show a handle at the top of the screen"));
    EXPECT_TRUE(element("Keep music and timers in view"));
    EXPECT_FALSE(element("Open the notch by"));
    EXPECT_FALSE(element("Show Pelko on"));
    platform::ScreenInfo second;
    // The second display sits directly to the right of the first, starting at x 1440. There is no
    // second show(): the open pane has to offer the picker by the next lookup.
    second.frame = second.visibleFrame = {1440, 0, 1920, 1080};
    screens.list.push_back(second);
    // The stored choice names a display that isn't attached, so the picker shows what it falls
    // back to. Choosing an option then overwrites the stored value.
    settings.displayChoice = DisplayChoice::builtIn;
    auto picker = element("Show Pelko on");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->value, "The main display");  // no built-in screen
    reveal("Show Pelko on");                       // below the window's edge
    choose("Show Pelko on", "The display you're using");
    EXPECT_EQ(settings.displayChoice.get(), DisplayChoice::pointer);
}

TEST_F(PanesTest, LiveExtrasAndTheirNeeds) {
    settings.liveExtras = std::set<LiveExtra>{};
    settings.addOns = std::set<AddOn>{};
    show(Place::of(Kind::activities));
    EXPECT_EQ(element("Song changes")->value, "off");
    flip("Song changes");
    EXPECT_EQ(settings.liveExtras.get(), std::set<LiveExtra>{LiveExtra::song});
    // Rain needs the weather add-on, so switching it on switches that on as well. Switching rain
    // off again takes back only rain.
    flip("Rain on the way");
    EXPECT_TRUE(settings.addOns.get().count(AddOn::weather));
    flip("Rain on the way");
    EXPECT_FALSE(settings.liveExtras.get().count(LiveExtra::rain));
    EXPECT_TRUE(settings.addOns.get().count(AddOn::weather));  // stays on

    // No lead activity is stored as an empty optional, which the picker shows as "The most
    // pressing"; choosing that option has to clear the value again.
    EXPECT_EQ(element("When there's a choice, show")->value, "The most pressing");
    choose("When there's a choice, show", "Stopwatch");
    EXPECT_EQ(settings.leadActivity.get(), NotchPresentation::stopwatch);
    choose("When there's a choice, show", "The most pressing");
    EXPECT_EQ(settings.leadActivity.get(), std::nullopt);
}

// Follows one switch through each answer: refused, agreed but not yet trusted, trusted, and
// switched off once the trust is gone. Only switching on without trust may raise the question.
TEST_F(PanesTest, ExtrasAskForTheGrantBeforeSwitchingOn) {
    settings.hideSystemPopups = false;
    settings.spotlightFromNotch = false;
    platform::setProcessTrustedForAccessibility(false);
    show(Place::of(Kind::extras));
    EXPECT_FALSE(element("Waiting for permission"));
    flip("Volume and brightness");
    ASSERT_TRUE(window.alert.get());
    EXPECT_EQ(window.alert.get()->message, "This needs the Accessibility permission");
    // Lays the window out again so that the alert's buttons exist before one is pressed.
    elements();
    ASSERT_TRUE(ui::testing::pressLabelled(host, "Not Now"));
    EXPECT_FALSE(window.alert.get());
    EXPECT_FALSE(settings.hideSystemPopups.get());

    flip("Volume and brightness");
    elements();
    ASSERT_TRUE(host.keyDown({platform::Keysym::returnKey, "", 0}));  // the default button
    // Agreeing writes the setting at once, before the system reports the trust. Until then the
    // pane shows the waiting row.
    EXPECT_TRUE(settings.hideSystemPopups.get());
    EXPECT_EQ(window.place.get(), Place::of(Kind::extras));
    // The grant went to the user's defaults; the tests' own answer still says no, so the pane waits.
    EXPECT_TRUE(element("Waiting for permission"));
    platform::setProcessTrustedForAccessibility(true);
    // Moves the test's clock on far enough for the pane to look at the trust again; nothing tells
    // it about the change directly.
    loop.advance(1.5);
    EXPECT_FALSE(element("Waiting for permission"));
    // With the trust, no question; off never asks.
    flip("Volume and brightness");
    EXPECT_FALSE(settings.hideSystemPopups.get());
    flip("Volume and brightness");
    EXPECT_TRUE(settings.hideSystemPopups.get());
    EXPECT_FALSE(window.alert.get());
    // The trust is withdrawn while the setting is on. Switching off must still go through without
    // a question.
    platform::setProcessTrustedForAccessibility(false);
    flip("Volume and brightness");
    EXPECT_FALSE(window.alert.get());
    EXPECT_FALSE(settings.hideSystemPopups.get());
    // The desktop has no search window to move under the notch: that switch is not offered.
    EXPECT_FALSE(element("Spotlight under the notch"));
}

// A control for what this system cannot do is shown off, says why in its line, and nothing
// switches it: the lock screen's, the haptic tap's, file progress's and, on Wayland, the keys'.
TEST_F(PanesTest, WhatLinuxCannotDoIsShownOffWithItsReason) {
    // Everything is stored as on, so a row that reads "off" below gets that from what the system
    // can do, not from its setting.
    settings.haptics = true;
    settings.showOnLockScreen = true;
    settings.liveExtras = std::set<LiveExtra>{LiveExtra::done};
    settings.addOns = std::set<AddOn>{AddOn::lockArt};
    struct Row {
        Place place;
        const char* label;
        const char* why;
    };
    // Clears the Wayland variable and names an X11 session, so the result doesn't depend on the
    // desktop the tests run on and the volume and brightness row starts out usable.
    pelko::testing::ScopedEnv x11("WAYLAND_DISPLAY", nullptr), session("XDG_SESSION_TYPE", "x11");
    const Row rows[] = {
        {Place::of(Kind::notch), "On the Lock Screen too", "Nothing shows over a Linux lock screen."},
        {Place::of(Kind::notch), "Feel a light tap when it opens", "Linux desktops have no haptic feedback."},
        {Place::of(Kind::activities), "When it's done", "Linux desktops don't say how copies and uploads go."},
        {Place::of(AddOn::lockArt), "Lock Screen cover art", "Nothing shows over a Linux lock screen."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        show(row.place);
        reveal(row.label);
        auto e = element(row.label);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->value, "off");
        // An element without an action is how a greyed control shows itself here; flip() would
        // fail on it. The reason is read as the help text at the row's centre.
        EXPECT_FALSE(e->action);
        EXPECT_EQ(host.helpAt({e->frame.midX(), e->frame.midY()}), row.why);
        // The result isn't looked at. What counts is that the stored values after the loop are the
        // ones set at the start.
        ui::testing::pressLabelled(host, row.label);
    }
    EXPECT_TRUE(settings.haptics.get() && settings.showOnLockScreen.get());
    EXPECT_EQ(settings.liveExtras.get(), std::set<LiveExtra>{LiveExtra::done});
    EXPECT_EQ(settings.addOns.get(), std::set<AddOn>{AddOn::lockArt});
    // Its options stay away while it is offered greyed.
    EXPECT_FALSE(element("Keep the screen on"));

    show(Place::of(Kind::extras));
    // This test doesn't set the value itself, so the row is compared with whatever the setting
    // holds.
    EXPECT_EQ(element("Volume and brightness")->value, settings.hideSystemPopups.get() ? "on" : "off");
    ASSERT_TRUE(element("Volume and brightness")->action);
    // The session type still says x11, so this variable alone has to be enough to grey the row.
    // The pane isn't opened again; the next lookup must already show it.
    pelko::testing::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    auto keys = element("Volume and brightness");
    ASSERT_TRUE(keys);
    EXPECT_FALSE(keys->action);
    EXPECT_EQ(host.helpAt({keys->frame.midX(), keys->frame.midY()}),
              "On Wayland the desktop keeps the volume and brightness keys.");
}

TEST_F(PanesTest, TheExplanationHasThreeParagraphs) {
    std::string text = AccessibilityRequest::informative;
    size_t breaks = 0;
    // The search goes on two characters after each match, so three newlines in a row would count
    // as a single break. The last check rules those out.
    for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 2)) ++breaks;
    EXPECT_EQ(breaks, 2u);
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
}

TEST_F(PanesTest, ClosingTheWindowAnswersAnOpenQuestion) {
    std::vector<bool> answers;
    AccessibilityRequest::explain([&](bool goOn) { answers.push_back(goOn); });
    ASSERT_TRUE(window.alert.get());
    window.windowWillClose();
    // Comparing the whole list catches both no answer and a second one: closing must answer once,
    // with false.
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(window.alert.get());
}

TEST_F(PanesTest, TheLoginSwitchFollowsTheAutostartEntry) {
    // An entry left behind by an earlier run would make the switch start on.
    std::filesystem::remove(platform::autostartEntryPath());
    show(Place::of(Kind::general));
    EXPECT_EQ(element("Open Pelko when I log in")->value, "off");
    flip("Open Pelko when I log in");
    EXPECT_TRUE(std::filesystem::exists(platform::autostartEntryPath()));
    EXPECT_EQ(element("Open Pelko when I log in")->value, "on");
    // Removed elsewhere: the poll sees it.
    std::filesystem::remove(platform::autostartEntryPath());
    // Lets the pane's poll come round, since removing the file sends it no notice.
    loop.advance(1.5);
    EXPECT_EQ(element("Open Pelko when I log in")->value, "off");
    // A folder in the entry's place: the change fails and says so, the switch shows the truth.
    std::filesystem::create_directories(platform::autostartEntryPath() / "x");
    // Neither writing a file over a folder nor a plain remove of a folder that isn't empty can
    // succeed; the child "x" keeps it from being empty. That is also why the cleanup uses
    // remove_all.
    flip("Open Pelko when I log in");
    flip("Open Pelko when I log in");
    EXPECT_TRUE(element("Couldn't change this. Move Pelko into your Applications folder and try again."));
    std::filesystem::remove_all(platform::autostartEntryPath());
    ASSERT_TRUE(ui::testing::pressLabelled(host, "About Pelko"));
}

// Keeps both update switches as plain flags that a test can read, or change behind the pane's
// back, and counts only the checks a user asks for.
class SwitchableUpdates final : public Updater::Controller {
public:
    void checkForUpdates() override { ++checks; }
    void checkForUpdatesInBackground() override {}
    bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool on) override { automaticChecks = on; }
    bool automaticallyDownloadsUpdates() const override { return automaticDownloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override { automaticDownloads = on; }
    bool automaticChecks = true, automaticDownloads = false;
    int checks = 0;
};

TEST_F(PanesTest, TheUpdateSwitchesReadAndWriteTheFrameworks) {
    Updater updater;
    Updater::setShared(&updater);
    struct Restore {
        // Runs even when an ASSERT leaves the test early. It is declared after `updater`, so it is
        // destroyed first and the shared pointer is cleared before the updater goes.
        ~Restore() { Updater::setShared(nullptr); }
    } restore;
    show(Place::of(Kind::general));
    EXPECT_FALSE(element("Keep Pelko up to date"));  // no controller, no section
    auto owned = std::make_unique<SwitchableUpdates>();
    // The updater takes ownership, so this plain pointer is kept to look inside and holds only
    // while the updater keeps the controller.
    auto* updates = owned.get();
    updater.setControllerForTesting(std::move(owned));
    // Checks on, downloads off: the first switch reads off, the second shows and reads on.
    EXPECT_EQ(element("Keep Pelko up to date")->value, "off");
    EXPECT_EQ(element("Tell me when there's a new version")->value, "on");
    // With checks off as well, switching on has to set both flags, since downloads alone would
    // never have a check to follow.
    updates->automaticChecks = false;
    flip("Keep Pelko up to date");
    EXPECT_TRUE(updates->automaticChecks && updates->automaticDownloads);
    EXPECT_FALSE(element("Tell me when there's a new version"));
    // Switching off drops only the downloads. Checks stay on, and their own switch comes back.
    flip("Keep Pelko up to date");
    EXPECT_TRUE(updates->automaticChecks);
    EXPECT_FALSE(updates->automaticDownloads);
    EXPECT_EQ(element("Tell me when there's a new version")->value, "on");
    ASSERT_TRUE(ui::testing::pressLabelled(host, "Check Now"));
    EXPECT_EQ(updates->checks, 1);
}

TEST_F(PanesTest, ArrangingPagesWritesTheOrderAndLeavesHiddenOnesInIt) {
    // Tray isn't listed as hidden, yet it doesn't show because its add-on is off. It must keep its
    // slot all the same.
    settings.addOns = std::set<AddOn>{AddOn::notes};
    settings.hiddenPages = std::set<Page>{};
    settings.pageOrder = std::vector<Page>{Page::media, Page::tray, Page::clock, Page::notes};
    show(Place::of(Kind::arrange));
    EXPECT_EQ(LayoutEditor::pages(settings), (std::vector<Page>{Page::media, Page::clock, Page::notes}));
    auto notes = element("Notes, page 3");
    ASSERT_TRUE(notes) << "the tiles are labelled by title and place";
    ASSERT_TRUE(notes->decrement);
    // One step towards the front: media, clock, notes becomes media, notes, clock, which refills
    // slots 0, 2 and 3 around tray.
    notes->decrement();
    EXPECT_EQ(settings.pageOrder.get(), (std::vector<Page>{Page::media, Page::tray, Page::notes, Page::clock}));
    flip("Clock page");
    EXPECT_TRUE(settings.hiddenPages.get().count(Page::clock));
    // Hiding a page only records it as hidden. All four stay in the order, so the page can come
    // back to its old slot.
    EXPECT_EQ(settings.pageOrder.get().size(), 4u);
    choose("Open on", "The last page I used");
    EXPECT_FALSE(settings.opensOnFirstPage.get());
}

}  // namespace
}  // namespace pelko

namespace pelko {
namespace {

// Each place as the window draws it, against a reference a person has looked at.
class PanePictures : public PanesTest, public ::testing::WithParamInterface<std::pair<const char*, Place>> {};

TEST_P(PanePictures, MatchTheReference) {
    // Everything the panes draw from is pinned here, so a picture differs only when the drawing
    // does.
    settings.addOns = std::set<AddOn>{AddOn::weather, AddOn::notes, AddOn::calendar};
    settings.liveExtras = std::set<LiveExtra>{LiveExtra::pairs, LiveExtra::song};
    settings.pageOrder = std::vector<Page>{Page::media, Page::clock, Page::weather, Page::notes, Page::calendar};
    settings.hideSystemPopups = false;
    settings.spotlightFromNotch = true;  // the waiting row shows
    platform::setProcessTrustedForAccessibility(false);
    // The general pane's login switch follows this file, so an entry left over from another test
    // would change its picture.
    std::filesystem::remove(platform::autostartEntryPath());
    window.show(GetParam().second);
    // Drawn through a host of its own, sharing the fixture's loop; the window still supplies the
    // place and the settings.
    OffscreenHost pictures(1, {}, &loop);
    Bitmap picture = pictures.render(SettingsView(window), {kSettingsWidth, kSettingsHeight});
    EXPECT_TRUE(ui::testing::matchesReference(picture, std::string("settings/testdata/") + GetParam().first + ".png"));
}

// The first half of each pair names both the reference picture and the test, so it has to be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryPane, PanePictures,
                         ::testing::Values(std::pair{"notch_pane", Place::of(Kind::notch)},
                                           std::pair{"activities_pane", Place::of(Kind::activities)},
                                           std::pair{"extras_pane", Place::of(Kind::extras)},
                                           std::pair{"general_pane", Place::of(Kind::general)},
                                           std::pair{"about_pane", Place::of(Kind::about)},
                                           std::pair{"arrange_pane", Place::of(Kind::arrange)},
                                           std::pair{"add_ons_pane", Place::of(Kind::addOns)}),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace
}  // namespace pelko

namespace pelko {
namespace {

TEST_F(PanesTest, TheWheelScrollsAPaneAndTheOffsetStaysWhileItShows) {
    show(Place::of(Kind::notch));
    const double before = element("Music")->frame.minY();
    ui::ScrollEvent wheel;
    wheel.location = {500, 360};  // between two sections
    wheel.deltaY = -10;           // one step down
    ASSERT_TRUE(host.scrollWheel(wheel));
    EXPECT_EQ(element("Music")->frame.minY(), before - 40);
    // Fifty steps of 40 points are far more than the pane's length, so the offset ends at its
    // limit and one more step must change nothing.
    for (int i = 0; i < 50; ++i) host.scrollWheel(wheel);
    const double bottom = element("Music")->frame.minY();
    host.scrollWheel(wheel);
    EXPECT_EQ(element("Music")->frame.minY(), bottom);  // kept inside the content
}

}  // namespace
}  // namespace pelko

namespace pelko {
namespace {

TEST_F(PanesTest, ASavedOrderWithUnknownAndRepeatedPagesShowsEachPageOnce) {
    auto saved = platform::Defaults::inMemory();
    // Holds a repeated page and a name that is no page. Reading it must leave notes once, in
    // front, where it first stood.
    saved->set("pageOrder", platform::PropertyValue::stringArray({"notes", "notes", "nowhere", "media"}));
    Settings read(*saved);
    read.addOns = std::set<AddOn>{AddOn::notes};
    // The panes fetch the shared settings when they are built, so this has to come before show().
    // The fixture's own are put back at the end, before `read` is destroyed.
    Settings::setShared(&read);
    auto shown = LayoutEditor::pages(read);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), Page::notes), 1);
    EXPECT_EQ(shown.front(), Page::notes);
    show(Place::of(Kind::arrange));
    auto notes = element("Notes, page 1");
    ASSERT_TRUE(notes);
    // One step towards the end: notes goes from the first shown place to the second.
    notes->increment();
    EXPECT_EQ(LayoutEditor::pages(read)[1], Page::notes);
    Settings::setShared(&settings);
}

TEST_F(PanesTest, DraggingATileMovesItSlotBySlotAndItSettlesWhenLetGo) {
    settings.addOns = std::set<AddOn>{AddOn::notes, AddOn::weather};
    settings.hiddenPages = std::set<Page>{};
    settings.pageOrder = std::vector<Page>{Page::media, Page::tray, Page::clock, Page::weather, Page::notes};
    show(Place::of(Kind::arrange));
    auto music = element("Now Playing, page 1");
    ASSERT_TRUE(music);
    Point at{music->frame.midX(), music->frame.midY()};
    host.pointerDown(at);
    // Across two slots, one layout after each step, as the window draws between moves.
    for (double dx = 10; dx <= 90; dx += 10) {
        host.pointerMoved({at.x + dx, at.y});
        elements();
    }
    host.pointerUp({at.x + 90, at.y});
    EXPECT_EQ(settings.pageOrder.get(),
              (std::vector<Page>{Page::clock, Page::tray, Page::weather, Page::media, Page::notes}));
    // Gives the settling animation time to finish, so the width below is the resting one.
    loop.advance(1);
    auto settled = element("Now Playing, page 3");
    ASSERT_TRUE(settled);
    EXPECT_NEAR(settled->frame.width(), music->frame.width(), 0.01);  // back to its size, in its slot
    // Far past the end: the last slot.
    host.pointerDown({settled->frame.midX(), settled->frame.midY()});
    // The points are worked out from the frame read before the drag, so they stay steady while the
    // tile itself moves. A target beyond the last tile must be held to the last shown place.
    for (double dx = 20; dx <= 400; dx += 20) {
        host.pointerMoved({settled->frame.midX() + dx, settled->frame.midY()});
        elements();
    }
    host.pointerUp({settled->frame.midX() + 400, settled->frame.midY()});
    EXPECT_EQ(settings.pageOrder.get().back(), Page::media);
    EXPECT_EQ(settings.pageOrder.get()[1], Page::tray);  // the hidden page keeps its slot
}

}  // namespace
}  // namespace pelko
