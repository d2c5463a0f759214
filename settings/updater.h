// The update driver. Updates need a feed address and a signing key in the information file
// (resources/Info.json); without both there is no controller, the menu shows no update item,
// and nothing is ever fetched.
// FIXME: the https feed, the signature check and the install-in-a-pause rule come with the
// updates issue; this build has neither value, so start() makes no controller.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pelko {

class Updater {
public:
    struct Activity {
        bool isLocked = false, isOpen = false, isBusy = false, isPlaying = false;
        bool operator==(const Activity&) const = default;
    };

    // What the update framework offers once it exists.
    class Controller {
    public:
        virtual ~Controller() = default;
        // A check the user started, with the framework's own window.
        virtual void checkForUpdates() = 0;
    };

    static Updater& shared() {
        static Updater updater;
        return updater;
    }
    // PELKO_UPDATE_REHEARSAL is in the environment; read once.
    static bool isRehearsal();

    // Makes the controller once, when the information file names a feed and a key.
    void start();
    Controller* controller() const { return controller_.get(); }
    void setControllerForTesting(std::unique_ptr<Controller> c) { controller_ = std::move(c); }

    std::function<void(const std::string& version)> onUpdateFound;
    std::function<Activity()> activity;

private:
    std::unique_ptr<Controller> controller_;
};

}  // namespace pelko
