// The update driver: between the program and its update framework (settings/update_framework.h,
// which checks the feed, downloads and verifies archives and installs them). It adds gentle
// reminders (an update found on a scheduled check goes to onUpdateFound unless the framework
// shows it itself), install in a pause (a downloaded update installs, restarting the program,
// once the user is away and the notch is idle, checked every 15 s) and the rehearsal mode.
// Without a feed address and a signing key in the information file there is no controller:
// nothing is ever checked, downloaded or installed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/published.h"
#include "platform/run_loop.h"

namespace pelko {

class Updater : public ObservableObject {
public:
    struct Activity {
        bool isLocked = false, isOpen = false, isBusy = false, isPlaying = false;
        bool operator==(const Activity&) const = default;
    };

    // What the framework offers the program.
    class Controller {
    public:
        virtual ~Controller() = default;
        // A check the user started, with the framework's own window.
        virtual void checkForUpdates() = 0;
        // A check without a window; what it finds comes back through the driver's answers.
        virtual void checkForUpdatesInBackground() = 0;
        virtual bool automaticallyChecksForUpdates() const = 0;
        virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
        virtual bool automaticallyDownloadsUpdates() const = 0;
        virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    };
    // Makes the framework's controller for a feed and a key (base64 of 32 bytes), with this
    // driver as its delegate. The program's makes the Linux framework.
    using ControllerMaker =
        std::function<std::unique_ptr<Controller>(Updater&, const std::string& feed, const std::string& publicKey)>;

    Updater();
    ~Updater() override;
    Updater(Updater&&) = delete;

    static Updater& shared();
    // Tests put a fresh one in; nullptr restores the program's.
    static void setShared(Updater* updater);
    // PELKO_UPDATE_REHEARSAL is in the environment (any value); read once.
    static bool isRehearsal();
    // The rehearsal: starts the shared driver if needed and checks in the background at once.
    static void rehearse();

    // Makes the controller once, when the information file names a feed and a key.
    void start();
    Controller* controller() const { return controller_.get(); }
    void setControllerForTesting(std::unique_ptr<Controller> c) { controller_ = std::move(c); }
    void setControllerMaker(ControllerMaker maker) { maker_ = std::move(maker); }

    std::function<void(const std::string& version)> onUpdateFound;
    std::function<void()> onUpdateSeen;
    std::function<Activity()> activity = [] { return Activity{}; };
    // Seconds since the last input of any kind, and whether the main display sleeps; the
    // program's input-idle and screen-power services unless set.
    std::function<double()> idleSeconds;
    std::function<bool()> displayAsleep = [] { return false; };

    // The install rule: whether an update that has waited `waited` seconds installs now.
    static bool shouldInstall(const Activity& activity, double idleSeconds, bool displayAsleep, double waited,
                              bool rehearsal);
    static constexpr double idleThreshold = 90, musicPatience = 86400, checkInterval = 15, checkTolerance = 3;

    // The framework's calls, on the main thread.
    // An update is downloaded, ready to install at quit; `install` installs it at once and
    // relaunches. The driver takes it over (true) and waits for a pause.
    bool willInstallUpdateOnQuit(const std::string& version, std::function<void()> install);
    bool supportsGentleScheduledUpdateReminders() const { return true; }
    bool shouldHandleShowingScheduledUpdate(bool immediateFocus) const { return immediateFocus; }
    void willHandleShowingUpdate(bool handleShowing, const std::string& version);
    void didReceiveUserAttention();
    void willFinishUpdateSession();

    // While an update waits for a pause: since when.
    std::optional<Date> waitingSince() const { return waiting_ ? std::optional<Date>(waiting_->since) : std::nullopt; }

private:
    struct Waiting {
        std::function<void()> install;
        Date since = 0;
    };
    void waitForAPause(const std::string& version, std::function<void()> install);
    void installIfQuiet();
    void later(std::function<void(Updater&)> work);

    std::unique_ptr<Controller> controller_;
    ControllerMaker maker_;
    std::optional<Waiting> waiting_;
    platform::Cancellable timer_;
    std::shared_ptr<Updater*> self_;
};

}  // namespace pelko
