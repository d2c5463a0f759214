/*
 * Turns the manual choice, the schedule and the frontmost application into a target warmth and
 * brings the displays to it. Ticks, application switches, wakes and display changes reach
 * update(), which takes the target from wanted(), drops it to 0 for true-colour applications and
 * passes it to move(). move() glides there in steps, and apply() writes each one to the displays
 * or Night Shift. showing holds the last warmth applied and is where the next glide starts.
 * update() does nothing until setRunning(true) has started the timer.
 */
#include "monitors/warm_screen.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/settings.h"
#include "media/screen_power.h"
#include "monitors/warm_screen_chip.h"
#include "platform/frontmost_app.h"
#include "platform/locale_text.h"
#include "platform/screens.h"

namespace pelko {

namespace {
// At or below this warmth the colours are restored instead of scaled, and showing becomes exactly
// 0.
constexpr double off = 0.004;
}

WarmScreen::WarmScreen(platform::RunLoop& loop, std::unique_ptr<DisplayTables> displays, NightShiftControl* nightShift,
                       bool live)
    : loop_(loop),
      displays_(displays ? std::move(displays) : std::make_unique<ScreenTables>()),
      nightShift_(nightShift) {
    // A control passed in is borrowed and must outlive this object; one made here is owned by
    // ownShift_, with nightShift_ pointing at it.
    if (!nightShift_ && live) {
        ownShift_ = NightShift::make(platform::Defaults::standard());
        nightShift_ = ownShift_.get();
    }
    if (nightShift_) nightShift_->recovery();
}

WarmScreen::~WarmScreen() {
    // Expires the weak pointers held by delayed work and glides, which check them before touching
    // this object.
    life_.reset();
}

// Runs work on the loop unless this object is gone by then. It isn't cancelled by
// setRunning(false), so work that must not run while stopped has to check isRunning().
void WarmScreen::later(double seconds, std::function<void()> work) {
    std::weak_ptr<int> alive = life_;
    auto run = [alive, work = std::move(work)] {
        if (alive.lock()) work();
    };
    if (seconds <= 0)
        loop_.post(std::move(run));
    else
        loop_.after(seconds, std::move(run));
}

double WarmScreen::scheduled(double minutes, int from, int until, double warmth) {
    // Adding a day lets the window cross midnight: 21:00 to 7:00 is 1260 to 420, a span of 600
    // minutes.
    double span = std::fmod(double(until - from) + 1440, 1440);
    // Equal times mean no window at all, and leaving here also keeps the ramp below from being 0.
    if (span == 0) return 0;
    double pos = std::fmod(minutes - from + 1440, 1440);
    if (pos >= span) return 0;
    // The ramps take at most half the window each, so a 60-minute window rises for 30 and falls
    // for 30. In the 600-minute one, 21:15 is 15 minutes in and gives a third of the warmth, as
    // does 6:45, 15 minutes before the end.
    double ramp = std::min(0.5 * span, 45.0);
    return warmth * std::min({pos / ramp, (span - pos) / ramp, 1.0});
}

double WarmScreen::wanted(Date t) {
    // An expired choice is cleared here, when the next update asks for the target, so no separate
    // timer is needed.
    if (choiceEnds && t >= *choiceEnds) {
        choice = std::nullopt;
        choiceEnds.reset();
    }
    auto& s = Settings::shared();
    if (choice.get() == Choice::natural) return 0;
    if (choice.get() == Choice::warm) return s.warmth.get();
    if (!s.warmSchedule.get()) return 0;
    auto c = platform::TimeZone::current().civil(t);
    // Seconds are counted so that the ramp advances between ticks inside the same minute.
    return scheduled(c.second / 60.0 + c.hour * 60 + c.minute, s.warmFrom.get(), s.warmUntil.get(), s.warmth.get());
}

void WarmScreen::set(Choice c) {
    choice = c;
    auto& s = Settings::shared();
    choiceEnds.reset();
    if (s.warmSchedule.get()) {
        auto zone = platform::TimeZone::current();
        Date now = loop_.now();
        // The choice lasts until the nearer of the schedule's two times. At 22:00 with 21:00 to
        // 7:00, that is 7:00; with the schedule off, choiceEnds stays empty and the choice has no
        // end.
        for (int m : {s.warmFrom.get(), s.warmUntil.get()}) {
            Date next = platform::calendar::nextTime(now, m / 60, m % 60, zone);
            if (!choiceEnds || next < *choiceEnds) choiceEnds = next;
        }
    }
    update(byHand);
}

void WarmScreen::backToSchedule() {
    choice = std::nullopt;
    choiceEnds.reset();
    update(byHand);
}

void WarmScreen::preview(double warmth) {
    Settings::shared().warmth = warmth;
    if (isDemo) return;
    // A glide still running would overwrite the dragged value at its next step.
    glide_.cancel();
    apply(warmth, true);
}

void WarmScreen::update(double over) {
    if (!isRunning() || isDemo) return;
    // Nothing is changed while the screen sleeps; the reapply() calls after waking catch up.
    if (!ignoresScreenSleep && ScreenPower::shared().isAsleep.get()) return;
    double target = wanted(loop_.now());
    std::optional<std::string> pause;
    // The application is looked up only when there is warmth to hold back, so pausedFor stays
    // empty while the screen would be natural anyway.
    if (target > 0) {
        auto front = platform::FrontmostApp::shared().current();
        auto& apps = Settings::shared().warmApps.get();
        if (front && !front->bundleID.empty() &&
            needsTrueColour(front->bundleID, std::set<std::string>(apps.begin(), apps.end()))) {
            target = 0;
            pause = front->name && !front->name->empty() ? *front->name : std::string("this app");
        }
    }
    if (pause != pausedFor.get()) pausedFor = pause;
    move(target, over);
}

void WarmScreen::move(double target, double over) {
    glide_.cancel();
    const double from = showing.get();
    // Small differences skip the glide. A 45-minute ramp to full warmth moves about 0.007 in a
    // 20-second tick, so it goes through here.
    if (std::fabs(target - from) <= 0.01) {
        apply(target, true);
        return;
    }
    const double start = loop_.uptime();
    std::weak_ptr<int> alive = life_;
    glide_ = loop_.repeating(glideStep, [this, alive, start, from, target, over] {
        if (!alive.lock()) return;
        // Progress follows the clock, not the number of steps, so late frames don't lengthen the
        // glide.
        double p = std::min((loop_.uptime() - start) / over, 1.0);
        // Eases in and out: a quarter of the way through, p * p * (3 - 2 * p) is about 0.16, so a
        // glide from 0 to 0.6 is then at about 0.09.
        double value = from + (target - from) * p * p * (3 - 2 * p);
        if (p >= 1) glide_.cancel();
        apply(value, p >= 1);
    });
}

void WarmScreen::apply(double v, bool final) {
    if (nightShift_ && Settings::shared().warmViaNightShift.get()) {
        const double now = loop_.uptime();
        // Night Shift gets a glide's steps at least a quarter of a second apart. The last step and
        // switching off pass regardless, or the glide could end short of its target; a skipped
        // step leaves showing as it was.
        if (!final && v > off && now - lastNightShift_ <= 0.25) return;
        lastNightShift_ = now;
        if (v <= off)
            nightShift_->restore();
        else
            nightShift_->warm(v);
    } else if (v <= off) {
        if (displays_->isChanged()) displays_->restore();
    } else {
        displays_->scale(scale(v));
    }
    double shown = v <= off ? 0 : v;
    // Written only on a change, so repeated ticks at the same warmth don't assign it again.
    if (shown != showing.get()) showing = shown;
}

void WarmScreen::reapply() {
    if (!isRunning()) return;
    // Comes before apply(), which then scales the displays without what was remembered of them;
    // update() follows in case the target moved meanwhile.
    displays_->forget();
    apply(showing.get(), true);
    update(onActivation);
}

void WarmScreen::setRunning(bool on) {
    // The active timer is itself the running flag, so a repeated call with the same value does
    // nothing and subscriptions aren't doubled.
    if (isDemo || on == isRunning()) return;
    std::weak_ptr<int> alive = life_;
    if (on) {
        timer_ = loop_.repeating(
            tick,
            [this, alive] {
                if (alive.lock()) update(onTick);
            },
            tickTolerance);
        bag_ += platform::FrontmostApp::shared().activated.subscribe(
            [this] { later(0, [this] { update(onActivation); }); });
        bag_ += ScreenPower::shared().isAsleep.sinkChanges([this](const bool& asleep) {
            if (asleep) return;
            // Repeated at growing delays, so that a display which comes back or resets its colours
            // late is still covered.
            for (double d : {0.1, 1.0, 4.0}) later(d, [this] { reapply(); });
        });
        bag_ += platform::ScreensService::shared().screensChanged.subscribe([this] {
            for (double d : {0.3, 2.0}) later(d, [this] { reapply(); });
        });
        auto& s = Settings::shared();
        auto scheduleChanged = [this] {
            later(0, [this] {
                // A new schedule or application list also drops the manual choice, whose end was
                // worked out from the old times.
                choice = std::nullopt;
                choiceEnds.reset();
                update(byHand);
            });
        };
        bag_ += s.warmSchedule.sinkChanges([scheduleChanged](const bool&) { scheduleChanged(); });
        bag_ += s.warmFrom.sinkChanges([scheduleChanged](const int&) { scheduleChanged(); });
        bag_ += s.warmUntil.sinkChanges([scheduleChanged](const int&) { scheduleChanged(); });
        bag_ += s.warmApps.sinkChanges([scheduleChanged](const std::vector<std::string>&) { scheduleChanged(); });
        bag_ += s.warmViaNightShift.sinkDistinct([this](const bool&) {
            later(0, [this] {
                // Both ways are restored before the warmth goes on through the newly chosen one,
                // or the old tint would stay and add to it. The warmth is kept aside because
                // showing is reset.
                double remembered = showing.get();
                displays_->restore();
                if (nightShift_) nightShift_->restore();
                showing = 0.0;
                apply(remembered, true);
            });
        });
        update(byHand);
        return;
    }
    // Stopping the timer first makes isRunning() false, so updates and reapplications still queued
    // do nothing after the colours are restored.
    timer_.cancel();
    glide_.cancel();
    bag_.clear();
    choice = std::nullopt;
    choiceEnds.reset();
    pausedFor = std::nullopt;
    displays_->restore();
    if (nightShift_) nightShift_->restore();
    showing = 0.0;
}

ChannelFactors WarmScreen::scale(double w) {
    // NaN would pass through std::min and the logarithms into the factors, so it counts as no
    // warmth.
    if (std::isnan(w) || w <= 0) return {1, 1, 1};
    w = std::min(w, 1.0);
    // Even steps of warmth are even steps in the reciprocal of the temperature: 0 gives 6500 K and
    // 1 gives 2300 K.
    double kelvin = 1'000'000 / (w * 280.9364548494983 + 153.84615384615384);
    double t = kelvin / 100;
    // The divisors are the same formulas' results at 6500 K, so the factors start at 1 and fall
    // with warmth. At full warmth green is about 0.59 and blue about 0.20, with red left at 1.
    double green = std::min((99.4708 * std::log(t) - 161.1196) / 254.1100412463349, 1.0);
    double blue = std::min(std::max(0.0, 138.5177 * std::log(t - 10) - 305.0448) / 250.0417759520758, 1.0);
    return {1.f, float(green), float(blue)};
}

bool WarmScreen::needsTrueColour(std::string_view id, const std::set<std::string>& also) {
    // Listed identifiers must match exactly, case included; the built-in ones below match as
    // lower-case prefixes, so new entries there must be in lower case.
    if (also.contains(std::string(id))) return true;
    static const char* const prefixes[] = {
        "com.apple.photos", "com.apple.finalcut", "com.apple.motionapp", "com.apple.colorsyncutility",
        "com.adobe.photoshop", "com.adobe.lightroom", "com.adobe.illustrator", "com.adobe.indesign",
        "com.adobe.premiere", "com.adobe.aftereffects", "com.seriflabs", "com.serif.", "com.pixelmatorteam",
        "com.blackmagic-design", "com.captureone", "com.phaseone",
        // The photo and video editors of Linux desktops, by their desktop ids.
        "org.gnome.photos", "org.gnome.shotwell", "shotwell", "org.gimp.gimp", "gimp", "org.darktable.darktable",
        "darktable", "org.kde.krita", "krita", "org.kde.digikam", "digikam", "org.inkscape.inkscape", "inkscape",
        "org.kde.kdenlive", "kdenlive", "com.rawtherapee.rawtherapee", "rawtherapee", "org.kde.gwenview"};
    std::string lower(id);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::any_of(std::begin(prefixes), std::end(prefixes), [&](const char* p) { return lower.starts_with(p); });
}

bool WarmScreen::needsNightShift(std::string_view chip) {
    return WarmScreenChip::needsNightShift(chip);
}
std::string WarmScreen::chip() {
    return WarmScreenChip::chip();
}

Date WarmScreen::at(int minutes, Date day) const {
    auto zone = platform::TimeZone::current();
    auto c = zone.civil(day);
    return zone.date(c.year, c.month, c.day, minutes / 60, minutes % 60, 0);
}

std::string WarmScreen::summary(Date t) const {
    auto zone = platform::TimeZone::current();
    auto time = [&](Date d) { return platform::shortTimeText(d, zone); };
    auto& s = Settings::shared();
    // The order matters: a pause comes first because it overrides a manual choice as well as the
    // schedule.
    if (pausedFor.get()) return "True colours while you use " + *pausedFor.get();
    if (choice.get() == Choice::warm) return choiceEnds ? "Until " + time(*choiceEnds) : "Until you switch it off";
    if (choice.get() == Choice::natural)
        return choiceEnds ? "Back to normal at " + time(*choiceEnds) : "Off until you switch it on";
    if (!s.warmSchedule.get()) return "Off until you switch it on";
    if (showing.get() > off) return "Until " + time(at(s.warmUntil.get(), t));
    return "Comes on slowly from " + time(at(s.warmFrom.get(), t));
}

}  // namespace pelko
