#include "addons/add_ons.h"

#include "app/settings.h"
#include "platform/defaults.h"
#include "platform/paths.h"

namespace pelko {

AddOns::AddOns(platform::RunLoop& loop)
    : focus(loop), weather(loop), calls(loop), progress(loop, platform::paths::downloads()) {}

namespace {
AddOns*& installed() {
    static AddOns* p = nullptr;
    return p;
}
}  // namespace

void AddOns::start() {
    if (bag_.size() > 0) return;
    auto& settings = Settings::shared();
    // Values arrive before they are stored, so each subscription keeps the latest of the other.
    auto latest = std::make_shared<std::pair<std::set<AddOn>, std::set<LiveExtra>>>(settings.addOns.get(),
                                                                                     settings.liveExtras.get());
    auto switchByBoth = [this, latest] {
        auto& [addOns, extras] = *latest;
        calls.setRunning(extras.contains(LiveExtra::call) || addOns.contains(AddOn::moments));
    };
    bag_ += settings.liveExtras.sink([latest, switchByBoth](const std::set<LiveExtra>& extras) {
        latest->second = extras;
        switchByBoth();
    });
    bag_ += settings.addOns.sink([this, latest, switchByBoth](const std::set<AddOn>& addOns) {
        latest->first = addOns;
        switchByBoth();
        // Downloads wait for the welcome guide to be finished.
        bool onboarded = Settings::shared().defaults.boolForKey("hasSeenWelcomeGuide");
        progress.setRunning(addOns.contains(AddOn::downloads) && onboarded);
    });
}

AddOns& AddOns::shared() {
    if (installed()) return *installed();
    static AddOns registry{platform::RunLoop::main()};
    return registry;
}
void AddOns::setShared(AddOns* registry) { installed() = registry; }

}  // namespace pelko
