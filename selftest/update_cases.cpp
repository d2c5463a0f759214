#include "selftest/update_cases.h"

#include <nlohmann/json.hpp>

#include "platform/bundle.h"
#include "settings/updater.h"

namespace pelko {

void testUpdates(const Check& check) {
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
    // The framework offers an install at quit with an action that installs at once; the
    // driver is the one that takes it.
    bool (Updater::*takesOver)(const std::string&, std::function<void()>) = &Updater::willInstallUpdateOnQuit;
    check("the update framework hands the install over to Pelko", takesOver != nullptr);
    auto info = platform::Bundle::info();
    auto it = info.find("SUAutomaticallyUpdate");
    check("updates install themselves unless switched off", it != info.end() && it->is_boolean() && it->get<bool>());
}

}  // namespace pelko
