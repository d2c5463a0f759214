/*
 * Holds a downloaded update until the user is away, then calls the install action the framework
 * handed over. start() makes the controller once a feed and a key are present;
 * willInstallUpdateOnQuit() stores the action and starts a repeating timer, whose ticks put the
 * activity, idle time and display state to shouldInstall(). Reminders go the other way: the
 * framework's calls are posted to the main loop and reach the owner's callbacks there. Posted work
 * and ticks hold self_ weakly, so neither touches a driver that is gone.
 */
#include "settings/updater.h"

#include <cstdlib>

#include "core/diagnostic_log.h"
#include "core/product.h"
#include "platform/input_idle.h"
#include "platform/service_slot.h"

namespace pelko {

Updater::Updater() : self_(std::make_shared<Updater*>(this)) {}

Updater::~Updater() {
    *self_ = nullptr;
    timer_.cancel();
}

Updater& Updater::shared() {
    static Updater updater;
    return platform::ServiceSlot<Updater>::get(updater);
}

void Updater::setShared(Updater* updater) {
    platform::ServiceSlot<Updater>::set(updater);
}

bool Updater::isRehearsal() {
    static const bool rehearsal = std::getenv("PELKO_UPDATE_REHEARSAL") != nullptr;
    return rehearsal;
}

void Updater::start() {
    if (controller_) return;
    auto feed = Product::string("SUFeedURL");
    if (!feed) return;
    auto key = Product::string("SUPublicEDKey");
    if (!key) return;
    if (maker_) controller_ = maker_(*this, *feed, *key);
}

void Updater::rehearse() {
    auto& updater = shared();
    if (!updater.controller_) updater.start();
    if (!updater.controller_) return;
    updater.controller_->checkForUpdatesInBackground();
}

bool Updater::shouldInstall(const Activity& a, double idle, bool asleep, double waited, bool rehearsal) {
    double threshold = rehearsal ? 0 : idleThreshold;
    return idle >= threshold && !asleep && !a.isLocked && !a.isOpen && !a.isBusy &&
           (!a.isPlaying || waited > musicPatience);
}

bool Updater::willInstallUpdateOnQuit(const std::string& version, std::function<void()> install) {
    waitForAPause(version, std::move(install));
    return true;
}

void Updater::later(std::function<void(Updater&)> work) {
    std::weak_ptr<Updater*> weak = self_;
    platform::RunLoop::main().post([weak, work = std::move(work)] {
        if (auto self = weak.lock(); self && *self) work(**self);
    });
}

void Updater::willHandleShowingUpdate(bool handleShowing, const std::string& version) {
    if (handleShowing) return;
    later([version](Updater& u) {
        if (u.onUpdateFound) u.onUpdateFound(version);
    });
}

void Updater::didReceiveUserAttention() {
    later([](Updater& u) {
        if (u.onUpdateSeen) u.onUpdateSeen();
    });
}

void Updater::willFinishUpdateSession() {
    later([](Updater& u) {
        if (u.onUpdateSeen) u.onUpdateSeen();
    });
}

void Updater::waitForAPause(const std::string& version, std::function<void()> install) {
    updateLog().notice("Pelko " + version + " is ready; waiting for a pause to install it");
    auto& loop = platform::RunLoop::main();
    // A later offer replaces the earlier action and restarts `since`, so the music patience counts
    // anew.
    waiting_ = Waiting{std::move(install), loop.now()};
    timer_.cancel();
    std::weak_ptr<Updater*> weak = self_;
    timer_ = loop.repeating(
        checkInterval,
        [weak] {
            if (auto self = weak.lock(); self && *self) (*self)->installIfQuiet();
        },
        checkTolerance);
}

void Updater::installIfQuiet() {
    if (!waiting_ || !controller_) return;
    // Read at each tick, so turning automatic updates off holds the install back and turning them
    // on lets it go ahead.
    if (!controller_->automaticallyDownloadsUpdates()) return;
    double idle = idleSeconds ? idleSeconds() : platform::InputIdle::shared().secondsSinceLastEvent();
    Activity now = activity ? activity() : Activity{};
    bool asleep = displayAsleep && displayAsleep();
    double waited = platform::RunLoop::main().now() - waiting_->since;
    if (!shouldInstall(now, idle, asleep, waited, isRehearsal())) return;
    updateLog().notice("Restarting to install the update");
    // Kept: the install normally ends this process; if it lives on, a later quiet check calls
    // it again, and the framework's install does no harm when called twice.
    auto install = waiting_->install;
    if (install) install();
}

}  // namespace pelko
