/*
 * Builds the add-on models and keeps them in step with the settings. start() subscribes to the
 * enabled add-ons and passes each set to apply(), which switches the models that depend on add-ons
 * alone. Calls, AI work and long tasks are handled separately in start(), because live extras
 * drive them too. A repeating timer covers the weather.
 */
#include "addons/add_ons.h"

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/paths.h"

namespace pelko {

// The hooks set in the body capture this, so the registry must stay at one address.
AddOns::AddOns(platform::RunLoop& loop)
    : tray(loop, &platform::Defaults::standard()),
      clipboard(loop),
      weather(loop),
      focus(loop),
      notes(loop),
      stats(loop),
      downloads(loop, platform::paths::downloads()),
      progress(loop, platform::paths::downloads()),
      calls(loop),
      ai(loop, platform::paths::home()),
      whereWasI(loop),
      moments(loop),
      mic(loop),
      batteries(loop),
      reminders(loop),
      launcher(platform::Defaults::standard()),
      teleprompter(platform::Defaults::standard()),
      warm(loop),
      drives(loop),
      screenshots(loop),
      tasks(loop),
      loop_(loop) {
    // Where-was-I takes the text copied last from the clipboard history.
    whereWasI.newestCopy = [this]() -> std::optional<WhereWasI::Copy> {
        // An empty history gives nothing, while a newest item that isn't text still gives its
        // date, with no text.
        const auto& items = clipboard.items.get();
        if (items.empty()) return std::nullopt;
        const auto* text = items.front().content.asText();
        return WhereWasI::Copy{items.front().date, text ? std::optional<std::string>(*text) : std::nullopt};
    };
    moments.currentCall = [this]() -> std::optional<Moments::Scene::Call> {
        if (auto& c = calls.call.get()) return Moments::Scene::Call{c->bundleID, c->since};
        return std::nullopt;
    };
}

namespace {
AddOns*& installed() {
    static AddOns* p = nullptr;
    return p;
}
bool hasSeenWelcomeGuide() {
    return Settings::shared().defaults.boolForKey("hasSeenWelcomeGuide");
}
}  // namespace

// The bag doubles as the started flag: the first subscription fills it, so a second call returns
// early.
void AddOns::start() {
    if (isStarted()) return;
    auto& settings = Settings::shared();

    bag_ += settings.addOns.sink([this](const std::set<AddOn>& addOns) { apply(addOns); });

    // Published announces before it stores, so each side keeps the latest value of both.
    auto latest = std::make_shared<std::pair<std::set<AddOn>, std::set<LiveExtra>>>(settings.addOns.get(),
                                                                                    settings.liveExtras.get());
    // Works from the latest copies, not the settings, which still hold the old value during an
    // announcement. Switching moments off leaves calls running while the call extra is on.
    auto byBoth = [this, latest] {
        auto& [addOns, extras] = *latest;
        calls.setRunning(extras.contains(LiveExtra::call) || addOns.contains(AddOn::moments));
        ai.setRunning(extras.contains(LiveExtra::agent), addOns.contains(AddOn::codex));
        tasks.setRunning(extras.contains(LiveExtra::done));
    };
    bag_ += settings.addOns.sinkChanges([latest, byBoth](const std::set<AddOn>& addOns) {
        latest->first = addOns;
        byBoth();
    });
    bag_ += settings.liveExtras.sinkChanges([latest, byBoth](const std::set<LiveExtra>& extras) {
        latest->second = extras;
        byBoth();
    });
    // sinkChanges() doesn't report the current values, so the first pass is made here.
    byBoth();

    auto timer = std::make_shared<platform::Cancellable>(loop_.repeating(
        300,
        [this] {
            auto& s = Settings::shared();
            if (s.addOns->contains(AddOn::weather) && s.liveExtras->contains(LiveExtra::rain))
                weather.refreshIfNeeded();
        },
        60));
    bag_ += Subscription([timer] { timer->cancel(); });
}

// The welcome guide's flag is read afresh on each call, and a change to it alone triggers nothing.
void AddOns::apply(const std::set<AddOn>& addOns) {
    const bool downloadsRun = addOns.contains(AddOn::downloads) && hasSeenWelcomeGuide();
    clipboard.setRunning(addOns.contains(AddOn::clipboard));
    downloads.setRunning(downloadsRun);
    batteries.setRunning(addOns.contains(AddOn::batteries));
    whereWasI.setRunning(addOns.contains(AddOn::whereWasI));
    moments.setRunning(addOns.contains(AddOn::moments));
    progress.setRunning(downloadsRun);
    warm.setRunning(addOns.contains(AddOn::warm));
    headphones.setRunning(addOns.contains(AddOn::headphones));
    drives.setRunning(addOns.contains(AddOn::drives));
    screenshots.setRunning(addOns.contains(AddOn::screenshots) && hasSeenWelcomeGuide());
    // Awake and focus are only ever stopped here; switching their add-on on starts nothing.
    if (!addOns.contains(AddOn::awake) && awake.isOn.get()) awake.set(false);
    if (!addOns.contains(AddOn::focus) && focus.isActive()) focus.stop();
    if (addOns.contains(AddOn::weather)) weather.refreshIfNeeded();
}

// An installed registry wins; otherwise the main loop's own is built on first use.
// setShared(nullptr) returns to that one.
AddOns& AddOns::shared() {
    if (installed()) return *installed();
    static AddOns registry{platform::RunLoop::main()};
    return registry;
}
void AddOns::setShared(AddOns* registry) {
    installed() = registry;
}

}  // namespace pelko
