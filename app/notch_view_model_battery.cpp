// NotchViewModel: low and full battery, drain tracking, foresight before events, and tips.
#include <cmath>

#include "app/notch_view_model.h"
#include "core/diagnostic_log.h"
#include "core/platform_words.h"
#include "platform/locale_text.h"
#include "platform/workspace.h"

namespace pelko {

namespace {
// Leaves the buttons empty and the ring off. Callers add actions afterwards, since assigning a new
// result over an alert would lose them.
NotchAlert batteryAlert(std::string symbol, Color tint, std::string title, std::string subtitle, double dismissAfter) {
    NotchAlert a;
    a.symbol = std::move(symbol);
    a.tint = tint;
    a.title = std::move(title);
    a.subtitle = std::move(subtitle);
    a.dismissAfter = dismissAfter;
    return a;
}

// Rounds to the nearest whole number, with halves away from zero, so 17.5 gives 18.
std::string rounded(double v) { return std::to_string(std::lround(v)); }
}  // namespace

// Warns once per threshold for each stretch on battery. At 18% the 20 mark warns, and at 9% the 10
// mark warns later. Plugging in forgets both marks.
void NotchViewModel::checkBatteryAlerts() {
    if (!settings.batteryAlerts.get() || !battery.hasBattery.get()) return;
    int p = battery.percent.get();
    if (battery.isPluggedIn.get()) {
        batteryWarned.clear();
        // Full means 100% and no longer charging. The flag keeps repeated checks quiet until the
        // power is unplugged.
        if (p >= 100 && !battery.isCharging.get() && !announcedFull) {
            announcedFull = true;
            show(batteryAlert("battery.100percent.bolt", colors::green, "Fully Charged",
                              platformWords("You can unplug your Mac."), 5));
        }
        return;
    }
    announcedFull = false;
    // The lower mark has to be tried first. At 8%, starting with 20 would give the milder symbol
    // and leave the 10 mark to warn again at the next check.
    for (int t : {10, 20}) {
        if (p > t || batteryWarned.contains(t)) continue;
        // Marks the higher thresholds as well: a first warning at 8% also uses up 20, so rising to
        // 15% without power does not set it off.
        for (int u : {10, 20})
            if (u >= t) batteryWarned.insert(u);
        show(batteryAlert(t == 10 ? "battery.0percent" : "battery.25percent", colors::red, "Low Battery",
                          std::to_string(p) + "% remaining. Plug in soon.", 6));
        return;
    }
}

// Plugging in discards the samples, so a rate is not measured across a charge, and lets each tip
// be offered again.
void NotchViewModel::trackDrain() {
    if (!battery.hasBattery.get()) return;
    if (battery.isPluggedIn.get()) {
        drain = DrainTracker{};
        tipsShown.clear();
        return;
    }
    drain.record(battery.percent.get(), loop_.now());
}

// A showing alert ends the check before the event is marked, so the warning can still come at a
// later check.
void NotchViewModel::checkForesight(Date now) {
    if (!settings.batteryTips.get() || !settings.addOns->contains(AddOn::calendar) || !battery.hasBattery.get() ||
        alert.get())
        return;
    auto warning = BatteryForesight::warning(battery.percent.get(), drain.perHour(now), battery.isPluggedIn.get(),
                                             calendar.agenda(now), now);
    if (!warning) return;
    // insert reports true only for a new id, so repeated checks give one warning per event.
    if (foreseen.insert(warning->eventID).second) show(foresightAlert(*warning));
}

NotchAlert NotchViewModel::foresightAlert(const BatteryForesight::Warning& warning) {
    auto a = batteryAlert("battery.25percent", colors::orange, "Plug in before " + warning.title,
                          "At this rate it's empty by " + timeOfDay(warning.runsOut), 20);
    a.actions.push_back(dismissing("OK", true));
    return a;
}

// Tips are the least urgent, so they also wait for a closed notch and for more than 1200 s, twenty
// minutes, since the last tip.
void NotchViewModel::checkBatteryTips() {
    auto now = loop_.now();
    if (!settings.batteryTips.get() || !battery.hasBattery.get() || battery.isPluggedIn.get() || alert.get() ||
        isOpen.get() || !(now - lastTipAt > 1200))
        return;
    battery_tip::Conditions c;
    c.percent = battery.percent.get();
    // Left empty where brightness cannot be read, so that it is not mistaken for a level of zero.
    if (brightness.isAvailable()) c.brightness = brightness.level.get();
    c.brightnessSteadyFor = now - brightnessChangedAt;
    c.drainPerHour = drain.perHour(now);
    c.hour = platform::TimeZone::current().civil(now).hour;
    auto tip = battery_tip::next(c, tipsShown);
    if (!tip) return;
    // Recorded only once there is a tip to show, so a check that finds none does not start the
    // twenty minute wait.
    tipsShown.insert(*tip);
    lastTipAt = now;
    show(tipAlert(*tip, c));
}

// Builds the alert without touching tipsShown or lastTipAt, which lets the demo use it freely.
NotchAlert NotchViewModel::tipAlert(BatteryTip tip, const battery_tip::Conditions& c) {
    NotchAlert a;
    switch (tip) {
        case BatteryTip::brightness: {
            a = batteryAlert("sun.max.fill", colors::yellow, "Screen at " + rounded(c.brightness.value_or(0) * 100) + "%",
                             "Dimming saves battery", 15);
            // Both ends count as day, so 19:59 still gives half brightness and 20:00 gives 0.4.
            float level = c.hour >= 6 && c.hour <= 19 ? 0.5f : 0.4f;
            // The action uses this model and the alert can outlive it, hence weakly.
            a.actions = {dismissing("Dim", true, {}, weakly([this, level] { brightness.set(level); })),
                         dismissing("Later", false)};
            break;
        }
        case BatteryTip::fastDrain:
            a = batteryAlert("bolt.horizontal.fill", colors::orange, "Draining fast",
                             "About " + rounded(c.drainPerHour.value_or(0)) + "% an hour", 15);
            // Check opens the desktop's system monitor: offered only where one is installed.
            if (platform::Workspace::shared().hasAnyApplication(platform::Workspace::systemMonitors()))
                a.actions.push_back(dismissing("Check", true, {}, [] {
                    // The monitor can disappear between the offer and the press, so a failed start
                    // is only logged.
                    if (!platform::Workspace::shared().openAnyApplication(platform::Workspace::systemMonitors()))
                        appLog().notice("No system monitor could be started to check the drain with");
                }));
            a.actions.push_back(dismissing("Later", false));
            break;
        case BatteryTip::runningLow:
            a = batteryAlert("battery.50percent", colors::yellow, std::to_string(c.percent) + "% left",
                             "Quit apps you're not using", 12);
            a.actions = {dismissing("OK", false)};
            break;
    }
    // Set after the switch, because each case assigns a whole new alert and would overwrite it.
    a.silent = true;
    return a;
}

// Shows every tip with made-up readings, passing over the usual conditions and the record of tips
// shown.
void NotchViewModel::demoBatteryTips() {
    battery_tip::Conditions c{35, 0.72f, 600, 18.0, platform::TimeZone::current().civil(loop_.now()).hour};
    double delay = 3;
    for (auto tip : battery_tip::allCases) {
        // Cancelled with this model.
        demoSteps_.push_back(loop_.schedule(delay, [this, tip, c] { show(tipAlert(tip, c)); }));
        // The longest tip lasts 15 s, so 17 s lets each one go before the next: they start at 3,
        // 20 and 37 s.
        delay += 17;
    }
}

}  // namespace pelko
