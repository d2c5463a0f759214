// The interactive application's delegate: the launch sequence (edit shortcuts, the app mover,
// the login item, the starting choices, the one notch controller, the status item and its
// menu, the update driver, the welcome guide or the add-ons invitation) and termination.
// The entry point makes exactly one and keeps it for the run; everything is on the main loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/notch_controller.h"
#include "core/settings.h"
#include "platform/menu.h"

namespace pelko {

class AppDelegate {
public:
    // The process arguments (the program's name first, as main() gets them).
    explicit AppDelegate(std::vector<std::string> arguments);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    std::unique_ptr<NotchController> notch;
    std::shared_ptr<platform::StatusItem> statusItem;
    Settings& settings;

    // The application's terminate action: Quit and the end of the run call it. The entry point
    // sets it to end the loop after applicationWillTerminate().
    std::function<void()> terminate;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void menuNeedsUpdate(platform::Menu& menu);

    // The status menu's actions.
    void showSettings();
    void showAddOns();
    void showAbout();
    void checkForUpdates();
    void showGuide();

    // The hidden main menu that gives text fields in panels their editing keys.
    static void installEditShortcuts();
    static const platform::Menu& mainMenu();

    void setupStatusItem();
    void rebuildMenu();
    void setupUpdates();
    void introduceAddOns();

    static constexpr double invitationDelay = 8;

private:
    void showUpdateFound(const std::string& version);
    std::function<void()> weakly(std::function<void()> work) const;

    std::vector<std::string> arguments_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko
