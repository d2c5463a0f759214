/*
 * Checks the delegate from launch to quit against an in-memory status bar, a run loop whose time
 * the tests move by hand, and fixture-owned instances of the guide, settings window and updater
 * set as the shared ones. Typically a test prepares defaults and settings, calls launch(),
 * advances the loop or chooses menu entries and alert buttons, then reads the notch's model, the
 * menu or the defaults. What decides between guide and invitation must be prepared before
 * launch(), because the delegate chooses there.
 */
#include "app/app_delegate.h"

#include <gtest/gtest.h>

#include "app/notch_controller_test_support.h"
#include "core/diagnostic_log.h"
#include "platform/autostart.h"
#include "platform/files.h"
#include "settings/settings_window.h"
#include "settings/updater.h"
#include "settings/welcome_guide.h"

namespace pelko {
namespace {

// Counts the checks a user asks for and answers the rest with fixed values. The updater takes
// ownership, so tests keep a raw pointer to read the count, valid as long as the updater holds the
// object.
class CountingUpdates final : public Updater::Controller {
public:
    void checkForUpdates() override { ++checks; }
    void checkForUpdatesInBackground() override {}
    bool automaticallyChecksForUpdates() const override { return true; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool automaticallyDownloadsUpdates() const override { return true; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    int checks = 0;
};

class AppDelegateTest : public testing::ControllerTest {
public:
    AppDelegateTest() {
        platform::StatusBar::setSystem(&bar);
        WelcomeGuide::setShared(&guide);
        SettingsWindow::setShared(&settingsWindow);
        Updater::setShared(&updater);
    }
    // The delegate goes first, while the shared objects it uses are still set. The shared pointers
    // are then cleared before the members they point to are destroyed.
    ~AppDelegateTest() override {
        app.reset();
        SettingsWindow::setShared(nullptr);
        Updater::setShared(nullptr);
        WelcomeGuide::setShared(nullptr);
        platform::StatusBar::setSystem(nullptr);
    }

    SettingsWindow settingsWindow;
    Updater updater;
    WelcomeGuide guide;

    // Stands in for the entry point: terminate is set before the launch, which may already call
    // it, and counts instead of ending the loop. Tests that launch twice reset app first, because
    // the assignment would build the new delegate before destroying the old one.
    AppDelegate& launch(std::vector<std::string> arguments = {"pelko"}) {
        app = std::make_unique<AppDelegate>(std::move(arguments));
        app->terminate = [this] {
            app->applicationWillTerminate();
            ++terminations;
        };
        app->applicationDidFinishLaunching();
        loop.runUntilIdle();
        return *app;
    }
    void earlierUser() { defaults->set("hasSeenWelcomeGuide", platform::PropertyValue(true)); }
    NotchViewModel& model() { return app->notch->vm; }
    platform::Menu& menu() { return *app->statusItem->menu; }
    // Flattens the menu for comparison: a separator becomes "-", and a key follows its title, as
    // in "Settings… ⌘,". Key modifiers are not looked at.
    std::vector<std::string> titles() {
        std::vector<std::string> t;
        for (auto& i : menu().items)
            t.push_back(i.isSeparator ? "-" : i.title + (i.keyEquivalent.empty() ? "" : " ⌘" + i.keyEquivalent));
        return t;
    }
    void press(const std::string& title) { testing::pressButton(model(), loop, title); }

    platform::MemoryStatusBar bar;
    std::unique_ptr<AppDelegate> app;
    int terminations = 0;
};

// Ten seconds is past the invitation's delay of 8, so a scheduled invitation would have shown by
// then. Closing the guide runs onFirstFinish, which greets. addOnsIntroduced stays unset, so the
// invitation is still open to a later launch.
TEST_F(AppDelegateTest, ANewUserGetsTheGuideAndIsGreetedWhenItFirstCloses) {
    launch();
    EXPECT_TRUE(WelcomeGuide::shared().isShowing());
    loop.advance(10);
    EXPECT_FALSE(model().alert.get());  // no invitation for a new user
    WelcomeGuide::shared().close();
    ASSERT_TRUE(model().alert.get());
    EXPECT_EQ(model().alert.get()->title, "Pelko lives up here");
    EXPECT_TRUE(defaults->boolForKey("hasSeenWelcomeGuide"));
    EXPECT_FALSE(defaults->boolForKey("addOnsIntroduced"));
}

// 7.9 falls just short of the delay and 7.9 + 0.2 = 8.1 just past it. The star in "Browse*" marks
// the prominent button. The 25 comes from AddOn::allCases(), so this text changes with the list of
// add-ons.
TEST_F(AppDelegateTest, AnEarlierUserWithoutAddOnsIsInvitedOnceAfterEightSeconds) {
    earlierUser();
    launch();
    EXPECT_FALSE(WelcomeGuide::shared().isShowing());
    loop.advance(7.9);
    EXPECT_FALSE(model().alert.get());
    loop.advance(0.2);
    ASSERT_TRUE(model().alert.get());
    EXPECT_EQ(testing::look(*model().alert.get()), (testing::AlertLook{"plus.circle.fill",
                                                                       "Make Pelko yours",
                                                                       "25 add-ons to pick from",
                                                                       {"Browse*", "Later"},
                                                                       false,
                                                                       true,
                                                                       20.0}));
    EXPECT_TRUE(defaults->boolForKey("addOnsIntroduced"));
    press("Later");
    EXPECT_FALSE(model().alert.get());

    // The next launch never invites again.
    app.reset();
    launch();
    loop.advance(10);
    EXPECT_FALSE(model().alert.get());
}

// introduceAddOns() returns before it schedules anything, which is why the flag is still unset
// after the delay.
TEST_F(AppDelegateTest, AnEarlierUserWithAnAddOnIsNotInvited) {
    earlierUser();
    settings().addOns = std::set<AddOn>{AddOn::weather};
    launch();
    loop.advance(10);
    EXPECT_FALSE(model().alert.get());
    EXPECT_FALSE(defaults->boolForKey("addOnsIntroduced"));
}

TEST_F(AppDelegateTest, BrowseOpensOnTheGallery) {
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        // The first pass sets this flag, and without its removal the second pass would get no
        // invitation to press.
        defaults->remove("addOnsIntroduced");
        earlierUser();
        launch();
        if (open) app->notch->open();
        loop.advance(8.1);
        press("Browse");
        EXPECT_TRUE(model().isOpen.get());
        EXPECT_EQ(model().page.get(), NotchPage::gallery);
        EXPECT_FALSE(model().alert.get());
        app.reset();
    }
}

TEST_F(AppDelegateTest, TheStatusMenuIsRebuiltOnOpeningAndFollowsTheUpdater) {
    launch();
    ASSERT_TRUE(app->statusItem);
    EXPECT_EQ(bar.items.size(), 1u);
    EXPECT_EQ(app->statusItem->symbolName, "capsule.portrait.tophalf.filled");
    EXPECT_EQ(app->statusItem->accessibilityDescription, "Pelko");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Settings… ⌘,", "Add-ons…", "-", "Welcome Guide…", "About Pelko", "-",
                                                  "Quit Pelko ⌘q"}));
    EXPECT_EQ(menu().actionCount(), 5u);

    auto updates = std::make_unique<CountingUpdates>();
    auto* counting = updates.get();
    // The controller arrives after launch, when the menu already has its five actions. Opening the
    // menu runs menuNeedsUpdate, and the rebuild puts the new entry third, at index 2.
    Updater::shared().setControllerForTesting(std::move(updates));
    menu().open();
    EXPECT_EQ(menu().actionCount(), 6u);
    EXPECT_EQ(titles()[2], "Check for Updates…");
    EXPECT_TRUE(app->notch->menuIsOpen());
    menu().choose("Check for Updates…");
    EXPECT_EQ(counting->checks, 1);
    EXPECT_FALSE(app->notch->menuIsOpen());
}

TEST_F(AppDelegateTest, MenuActionsOpenTheSettingsWhereTheyShould) {
    launch();
    using Section = SettingsWindow::Place::Kind;
    auto& window = SettingsWindow::shared();
    menu().open();
    menu().choose("Add-ons…");
    EXPECT_EQ(window.place.get(), SettingsWindow::Place::of(Section::addOns));
    menu().open();
    menu().choose("Settings…");
    EXPECT_EQ(window.place.get(), SettingsWindow::Place::of(Section::addOns));  // where it was
    menu().open();
    menu().choose("About Pelko");
    EXPECT_EQ(window.place.get(), SettingsWindow::Place::of(Section::about));
    EXPECT_EQ(window.showCount(), 3);
    // Read beforehand because the launch has already shown the guide: this user has not seen it.
    int guides = WelcomeGuide::shared().showCount();
    menu().open();
    menu().choose("Welcome Guide…");
    EXPECT_EQ(WelcomeGuide::shared().showCount(), guides + 1);
}

// Follows the whole path: the menu entry calls terminate, the fixture's terminate calls
// applicationWillTerminate(), and that switches the warm screen off.
TEST_F(AppDelegateTest, QuittingSwitchesTheWarmScreenOff) {
    launch();
    registry->warm.setRunning(true);
    menu().open();
    menu().choose("Quit Pelko");
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(registry->warm.isRunning());
}

TEST_F(AppDelegateTest, TheLoginItemIsRegisteredAtEveryLaunchThatAsks) {
    launch({"pelko", "--enable-login-item"});
    app.reset();
    launch({"pelko", "--enable-login-item"});
    EXPECT_TRUE(std::filesystem::exists(platform::autostartEntryPath()));
    auto log = platform::readFile(appLog().file).value_or("");
    size_t lines = 0;
    // Each search starts one past the last match, so every occurrence is counted once. Two
    // launches must give 2, which shows that an existing entry does not stop the second
    // registration.
    for (size_t at = log.find("Launch at Login enabled for "); at != std::string::npos;
         at = log.find("Launch at Login enabled for ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
}

TEST_F(AppDelegateTest, WithoutTheArgumentNoLoginItem) {
    std::filesystem::remove(platform::autostartEntryPath());  // the folder is shared by this binary's tests
    launch();
    EXPECT_FALSE(std::filesystem::exists(platform::autostartEntryPath()));
}

// A seen guide and a chosen add-on keep both guide and invitation away, so the alert can only be
// the update offer. The callback is called directly, in the updater's place.
TEST_F(AppDelegateTest, AFoundUpdateIsOfferedInTheNotch) {
    auto updates = std::make_unique<CountingUpdates>();
    auto* counting = updates.get();
    Updater::shared().setControllerForTesting(std::move(updates));
    earlierUser();
    settings().addOns = std::set<AddOn>{AddOn::weather};
    launch();
    Updater::shared().onUpdateFound("1.2");
    EXPECT_EQ(testing::look(*model().alert.get()), (testing::AlertLook{"arrow.down.circle.fill",
                                                                       "Pelko 1.2 is ready",
                                                                       "A new version is available",
                                                                       {"Update*", "Later"},
                                                                       false,
                                                                       true,
                                                                       20.0}));
    press("Update");
    EXPECT_EQ(counting->checks, 1);
    EXPECT_FALSE(model().alert.get());
    EXPECT_EQ(Updater::shared().activity(), app->notch->activity());
}

TEST_F(AppDelegateTest, TheHiddenMainMenuHoldsTheEditingKeys) {
    AppDelegate::installEditShortcuts();
    const auto& main = AppDelegate::mainMenu();
    ASSERT_EQ(main.items.size(), 3u);
    EXPECT_FALSE(main.items[0].submenu);
    auto& edit = *main.items[1].submenu;
    EXPECT_EQ(edit.title, "Edit");
    std::vector<std::string> keys;
    // Undo and Redo both show "z" here, so the shift that tells them apart is checked separately
    // below.
    for (auto& i : edit.items) keys.push_back(i.isSeparator ? "-" : i.title + " " + i.keyEquivalent);
    EXPECT_EQ(keys, (std::vector<std::string>{"Undo z", "Redo z", "-", "Cut x", "Copy c", "Paste v", "Select All a"}));
    EXPECT_EQ(edit.items[1].keyModifiers, platform::KeyModifiers::command | platform::KeyModifiers::shift);
    EXPECT_EQ(main.items[2].submenu->title, "Window");
    EXPECT_EQ(main.items[2].submenu->items.at(0).action, "performClose");
}

}  // namespace
}  // namespace pelko
