/*
 * Keeps the state of the guide and drives the demo and the window from it. show() opens both and
 * starts two repeating timers, one moving the demo and one rereading the login and calendar state,
 * while next() and back() step the page. Closing by the window or by close() arrives at
 * windowWillClose(), which stops the timers and runs the finishing steps only while the seen flag
 * is unset. Until then the login switch is just a remembered choice; afterwards it follows the
 * system.
 */
#include "settings/welcome_guide.h"

#include "platform/autostart.h"
#include "platform/defaults.h"
#include "platform/paths.h"
#include "platform/service_slot.h"
#include "platform/ui/animation.h"

namespace pelko {

namespace {

constexpr const char* seenKey = "hasSeenWelcomeGuide";

bool hasSeenGuide() {
    return platform::Defaults::standard().boolForKey(seenKey);
}

}  // namespace

std::optional<WelcomeGuide::Page> WelcomeGuide::pageFromRaw(int raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return Page(raw);
}

WelcomeGuide::Gesture WelcomeGuide::gestureFromRaw(int raw) {
    // In C++ the remainder keeps the sign of the dividend, so -1 % 3 is -1; adding 3 and reducing
    // again gives 2, which is down.
    return Gesture(((raw % 3) + 3) % 3);
}

std::string_view WelcomeGuide::caption(Gesture g) {
    switch (g) {
        case Gesture::point:
            return "Point to open";
        case Gesture::sideways:
            return "Swipe for more";
        case Gesture::down:
            return "Swipe down for a mirror";
    }
    return "";
}

NotchPage WelcomeGuide::notchPage(Gesture g) {
    switch (g) {
        case Gesture::point:
            return NotchPage::media;
        case Gesture::sideways:
            return NotchPage::clock;
        case Gesture::down:
            return NotchPage::mirror;
    }
    return NotchPage::media;
}

NotchPresentation WelcomeGuide::demoPresentation(int step) {
    static const NotchPresentation cycle[] = {NotchPresentation::music, NotchPresentation::open,
                                              NotchPresentation::airpods, NotchPresentation::volume};
    return cycle[((step % 4) + 4) % 4];
}

// Reads the calendar status at once, so the event store has to be in place first. self_ holds only
// a plain pointer to the guide; callbacks keep it weakly.
WelcomeGuide::WelcomeGuide()
    : calendarStatus(this, platform::EventStore::shared().status()), self_(std::make_shared<WelcomeGuide*>(this)) {}

WelcomeGuide::~WelcomeGuide() {
    *self_ = nullptr;
    timers_.clear();
}

WelcomeGuide& WelcomeGuide::shared() {
    // Built on the first call even when the slot already holds another guide.
    static WelcomeGuide guide;
    return platform::ServiceSlot<WelcomeGuide>::get(guide);
}

void WelcomeGuide::setShared(WelcomeGuide* guide) {
    platform::ServiceSlot<WelcomeGuide>::set(guide);
}

bool WelcomeGuide::opensAtLoginNow() const {
    return platform::isLoginItemEnabled();
}

void WelcomeGuide::setLoginItem(bool on) const {
    // A failure is not the guide's to report: the status read afterwards shows what the system has.
    if (on)
        platform::registerLoginItem(platform::paths::executablePath());
    else
        platform::unregisterLoginItem();
}

void WelcomeGuide::show() {
    ++shows_;
    if (open_) {
        if (window_) window_->makeKeyAndOrderFront();
        return;
    }
    open_ = true;
    page = Page::welcome;
    // Before the first finish the switch starts on, whatever the system has.
    opensAtLogin = hasSeenGuide() ? opensAtLoginNow() : true;
    if (demoMaker_) demo_ = demoMaker_();
    if (windowMaker_) window_ = windowMaker_(*this);
    auto& loop = platform::RunLoop::main();
    std::weak_ptr<WelcomeGuide*> weak = self_;
    auto weakly = [weak](void (WelcomeGuide::*work)()) {
        return [weak, work] {
            if (auto self = weak.lock(); self && *self) ((*self)->*work)();
        };
    };
    timers_.push_back(loop.repeating(demoInterval, weakly(&WelcomeGuide::advanceDemo)));
    timers_.push_back(loop.repeating(statusInterval, weakly(&WelcomeGuide::refreshStatus)));
    advanceDemo();
    if (window_) window_->makeKeyAndOrderFront();
}

std::vector<WelcomeGuide::Gesture> WelcomeGuide::gestures() const {
    if (hasCamera && !hasCamera()) return {Gesture::point, Gesture::sideways};
    return {Gesture::point, Gesture::sideways, Gesture::down};
}

// Both demos share demoStep_. The closed one shows its step and then counts up; the how-to one
// counts up first, and show(Gesture) writes back the gesture's number. With the step at 1,
// entering how-to makes it 2: down with three gestures, point with two.
void WelcomeGuide::advanceDemo() {
    if (!demo_) return;
    if (page.get() == Page::howTo) {
        ++demoStep_;
        // The step counts through the gestures taught; each one's number is its place among them.
        const auto taught = gestures();
        const int count = int(taught.size());
        show(taught[size_t(((demoStep_ % count) + count) % count)]);
        return;
    }
    demo_->setPage(NotchPage::media);
    demo_->setForcedPresentation(demoPresentation(demoStep_));
    ++demoStep_;
}

// Setting the step here makes the next tick go on from the picked gesture. The gesture changes
// even without a demo.
void WelcomeGuide::show(Gesture g) {
    demoStep_ = int(g);
    ui::withAnimation(ui::Animation::easeInOut(0.35), [&] { gesture = g; });
    if (!demo_) return;
    demo_->sendChange();
    demo_->showWorldClock();
    demo_->setPage(notchPage(g));
    demo_->setForcedPresentation(NotchPresentation::open);
}

void WelcomeGuide::next() {
    switch (page.get()) {
        case Page::welcome:
        case Page::howTo:
        case Page::addOns:
            page = Page(int(page.get()) + 1);
            advanceDemo();
            return;
        case Page::ready:
            close();
            return;
    }
}

void WelcomeGuide::back() {
    if (page.get() == Page::welcome) return;
    page = Page(int(page.get()) - 1);
    advanceDemo();
}

void WelcomeGuide::refreshStatus() {
    // Before the finish nothing is registered yet, so reading the system here would turn off a
    // switch the user left on.
    if (hasSeenGuide()) {
        bool now = opensAtLoginNow();
        if (now != opensAtLogin.get()) opensAtLogin = now;
    }
    auto status = platform::EventStore::shared().status();
    if (status != calendarStatus.get()) calendarStatus = status;
}

void WelcomeGuide::setOpensAtLogin(bool on) {
    opensAtLogin = on;
    if (!hasSeenGuide()) return;
    setLoginItem(on);
    refreshStatus();
}

void WelcomeGuide::allowCalendar() {
    auto& store = platform::EventStore::shared();
    // The system is asked only while the choice is open. This is the cached status, as old as the
    // last refresh.
    if (calendarStatus.get() != platform::CalendarAccess::notDetermined) {
        store.openAccessSettings();
        return;
    }
    store.requestAccess([](platform::CalendarAccess) {
        platform::RunLoop::main().post([] { WelcomeGuide::shared().refreshStatus(); });
    });
}

void WelcomeGuide::close() {
    if (!open_) return;
    if (window_)
        window_->close();
    else
        windowWillClose();
}

void WelcomeGuide::windowWillClose() {
    if (!open_) return;
    // Cleared first, so a call to close() from one of the callbacks below returns at once and the
    // steps run once.
    open_ = false;
    timers_.clear();
    // The window may be the caller: it goes on a later turn.
    if (window_) {
        closed_ = std::move(window_);
        std::weak_ptr<WelcomeGuide*> weak = self_;
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock(); self && *self) {
                (*self)->closed_.reset();
                if ((*self)->onClose) (*self)->onClose();
            }
        });
    }
    demo_.reset();
    auto& defaults = platform::Defaults::standard();
    if (defaults.boolForKey(seenKey)) return;
    // Stored before onFirstFinish, so the callback already finds the guide finished.
    defaults.set(seenKey, platform::PropertyValue(true));
    if (opensAtLogin.get()) setLoginItem(true);
    if (onFirstFinish) onFirstFinish();
    std::weak_ptr<WelcomeGuide*> weak = self_;
    // Kept apart from timers_, so showing or closing the guide again within the delay does not
    // cancel it.
    platform::RunLoop::main().after(addOnsDelay, [weak] {
        if (auto self = weak.lock(); self && *self && (*self)->applyAddOns) (*self)->applyAddOns();
    });
}

}  // namespace pelko
