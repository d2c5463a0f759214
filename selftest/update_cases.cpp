#include "selftest/update_cases.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "platform/bundle.h"
#include "settings/updater.h"

namespace pelko {

namespace {

// The framework as the program has it with updates left on: the installer the test hands over
// is the only thing that installs.
class AutomaticUpdates final : public Updater::Controller {
public:
    void checkForUpdates() override {}
    void checkForUpdatesInBackground() override {}
    bool automaticallyChecksForUpdates() const override { return true; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool automaticallyDownloadsUpdates() const override { return true; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
};

}  // namespace

void testUpdates(const Check& check, platform::RunLoop& loop) {
    using Activity = Updater::Activity;
    auto installs = [](Activity a, bool asleep = false, double waited = 0) {
        return Updater::shouldInstall(a, Updater::idleThreshold + 30, asleep, waited, false);
    };
    check("an update installs in a pause", installs({}));
    check("but not on a locked or sleeping Mac", !installs({true, false, false, false}) && !installs({}, true));
    check("nor during a call or with the notch open",
          !installs({false, false, true, false}) && !installs({false, true, false, false}));
    check("music holds it back for a day at most",
          !installs({false, false, false, true}, false, Updater::musicPatience - 60) &&
              installs({false, false, false, true}, false, Updater::musicPatience + 0.5));
    // The framework offers to install at quit, with an action that installs at once: Pelko's
    // driver takes the offer and runs that action itself, in the first pause it sees.
    {
        Updater driver;
        driver.setControllerForTesting(std::make_unique<AutomaticUpdates>());
        driver.activity = [] { return Activity{}; };
        driver.idleSeconds = [] { return Updater::idleThreshold + 30; };
        driver.displayAsleep = [] { return false; };
        int ran = 0;
        const bool taken = driver.willInstallUpdateOnQuit("self-test", [&ran] { ++ran; });
        const bool notAtOnce = ran == 0;
        loop.runUntil(loop.now() + Updater::checkInterval + Updater::checkTolerance + 1);
        check("the update framework hands the install over to Pelko", taken && notAtOnce && ran == 1);
    }
    auto info = platform::Bundle::info();
    auto it = info.find("SUAutomaticallyUpdate");
    check("updates install themselves unless switched off", it != info.end() && it->is_boolean() && it->get<bool>());
}

}  // namespace pelko
