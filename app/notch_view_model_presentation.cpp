// NotchViewModel: what the closed notch shows, the flashes, the live activities and companions.
#include <algorithm>

#include "app/notch_view_model.h"

namespace pelko {

// Checks run from strongest to weakest and the first that holds wins. The flash flags are read
// together with their settings here, so a flash that is running with its display switched off
// falls through to the next check, and appears if the setting comes on in time.
NotchViewModel::Presentation NotchViewModel::presentation() const {
    if (forcedPresentation) return *forcedPresentation;
    if (alert.get()) return Presentation::alert;
    if (isOpen.get()) return Presentation::open;
    if (brightnessFlash.get() && settings.showBrightnessHUD.get()) return Presentation::brightness;
    if (volumeFlash.get() && settings.showVolumeHUD.get()) return Presentation::volume;
    if (airPodsFlash.get() && settings.showAirPodsActivity.get() && airPods.current.get()) return Presentation::airpods;
    if (batteryFlash.get() && settings.showBatteryActivity.get() && !leavesToMacOS()) return Presentation::battery;
    if (songFlash.get() && !leavesToMacOS() && settings.liveExtras->contains(LiveExtra::song) && nowPlaying.hasTrack())
        return Presentation::song;
    // The flashes were tested above, so a screen without a housing still shows them. Only the
    // lasting activities depend on this setting.
    if (area.get() == CameraArea::none && !settings.activitiesWithoutNotch.get()) return Presentation::closed;
    auto list = activities();
    if (!list.empty()) return list.front();
    return Presentation::closed;
}

// Each flag has its own hide handle. Storing a new one replaces the pending hide, so a restart
// gets the full time: a 1.6 s flash started at 0 and again at 0.8 ends at 2.4.
void NotchViewModel::flash(Published<bool>& flag, platform::Cancellable& hide, double seconds) {
    flag = true;
    // The hide is a member, cancelled with this model, so it may use it.
    hide = loop_.schedule(seconds, [&flag] { flag = false; });
}

void NotchViewModel::flashVolume() {
    // A change the program did not make itself never replaces a headphones flash.
    if (airPodsFlash.get() && loop_.now() - volume.keyChangeAt > 0.5) return;
    // Brightness ranks above volume in presentation(), so its flag must go down or it would cover
    // the new flash. The hides still pending for both flags only set false again.
    airPodsFlash = false;
    brightnessFlash = false;
    flash(volumeFlash, volumeHide, 1.6);
}

// The headphones flash keeps running underneath, since brightness ranks above it. If it has time
// left afterwards, it shows again.
void NotchViewModel::flashBrightness() {
    volumeFlash = false;
    flash(brightnessFlash, brightnessHide, 1.6);
}

void NotchViewModel::flashBattery() { flash(batteryFlash, batteryHide, 3); }

// Volume ranks above the headphones and would hide them. A running brightness flash is left alone
// and covers this one until it ends.
void NotchViewModel::flashAirPods() {
    volumeFlash = false;
    flash(airPodsFlash, airPodsHide, 4);
}

void NotchViewModel::songMayHaveChanged(const std::string& title, bool playing) {
    if (!playing || title.empty() || title == lastSong) return;
    // The title is stored before the checks that can refuse the flash. A song that began while the
    // notch was open, or with the extra off, therefore counts as seen and doesn't flash later.
    auto previous = std::exchange(lastSong, title);
    if (previous.empty() || isOpen.get() || !settings.liveExtras->contains(LiveExtra::song)) return;
    flash(songFlash, songHide, 3.5);
}

bool NotchViewModel::showsHandle() const {
    return area.get() == CameraArea::none && settings.restingHandle.get() && presentation() == Presentation::closed &&
           !isLocked.get();
}

// Dismisses only the activity that is really on screen. With an alert or a flash over it, the
// front of the list differs from presentation() and nothing happens.
void NotchViewModel::dismissActivity() {
    if (isOpen.get()) return;
    auto list = activities();
    if (list.empty() || list.front() != presentation()) return;
    dismissed.modify([&](auto& d) { d.insert(list.front()); });
    hapticTap();
}

void NotchViewModel::pruneDismissed() {
    if (dismissed->empty()) return;
    // This must be the unfiltered list: activities() already leaves out what was dismissed, so
    // comparing with it would empty the set at once.
    auto all = allActivities();
    std::set<Presentation> kept;
    for (auto p : dismissed.get())
        if (std::find(all.begin(), all.end(), p) != all.end()) kept.insert(p);
    if (kept != dismissed.get()) dismissed = kept;
}

// The order of the pushes is the default priority. Dismissals, the chosen lead and deferral to the
// system are left to activities().
std::vector<NotchViewModel::Presentation> NotchViewModel::allActivities() const {
    auto& registry = AddOns::shared();
    auto& extras = settings.liveExtras.get();
    auto& addOns = settings.addOns.get();
    auto now = loop_.now();
    std::vector<Presentation> list;
    if (clock.timerActive()) list.push_back(Presentation::timer);
    if (registry.focus.isActive()) list.push_back(Presentation::focus);
    // A call counts through its own extra, or through a moment with a known end while time left is
    // wanted. Both ways need a call from the monitor.
    if ((extras.contains(LiveExtra::call) || (callEnds() && settings.moments->contains(MomentKind::timeLeft))) &&
        registry.calls.call.get())
        list.push_back(Presentation::call);
    if (extras.contains(LiveExtra::event) && calendar.upcoming.get() && calendar.upcoming.get()->start > now)
        list.push_back(Presentation::event);
    if (clock.stopwatch->state == ClockState::Stopwatch::State::running) list.push_back(Presentation::stopwatch);
    if (extras.contains(LiveExtra::agent) && registry.ai.working.get()) list.push_back(Presentation::agent);
    if (addOns.contains(AddOn::downloads) && registry.progress.fraction.get()) list.push_back(Presentation::download);
    if (settings.showMusicActivity.get() && nowPlaying.hasTrack() && nowPlaying.isPlaying.get())
        list.push_back(Presentation::music);
    if (extras.contains(LiveExtra::rain) && addOns.contains(AddOn::weather) && registry.weather.rain())
        list.push_back(Presentation::rain);
    if (extras.contains(LiveExtra::charging) && battery.hasBattery.get() && battery.isPluggedIn.get() &&
        battery.isCharging.get() && battery.percent.get() <= 99)
        list.push_back(Presentation::charging);
    if (registry.awake.isOn.get()) list.push_back(Presentation::awake);
    return list;
}

// Empty unless the current moment is a call tied to a calendar event, because only the event has
// an end time.
std::optional<Date> NotchViewModel::callEnds() const {
    if (!settings.addOns->contains(AddOn::moments)) return std::nullopt;
    auto& current = AddOns::shared().moments.current.get();
    if (!current) return std::nullopt;
    auto* onCall = current->as<Moments::Moment::OnCall>();
    if (!onCall || !onCall->call.event) return std::nullopt;
    return onCall->call.event->end;
}

bool NotchViewModel::leavesToMacOS() const { return area.get() == CameraArea::island && settings.deferToMacOS.get(); }

std::vector<NotchViewModel::Presentation> NotchViewModel::activities() const {
    bool leaves = leavesToMacOS();
    std::vector<Presentation> list;
    for (auto p : allActivities()) {
        if (dismissed->contains(p)) continue;
        if (leaves && (p == Presentation::music || p == Presentation::call || p == Presentation::charging)) continue;
        list.push_back(p);
    }
    // The lead is looked up after filtering, so it can't bring back a dismissed or deferred
    // activity. The rotation moves it alone: timer, focus, music led by music becomes music,
    // timer, focus.
    if (auto lead = settings.leadActivity.get()) {
        auto at = std::find(list.begin(), list.end(), *lead);
        if (at != list.end()) std::rotate(list.begin(), at, at + 1);
    }
    return list;
}

std::vector<NotchViewModel::Presentation> NotchViewModel::companions() const {
    if (!forcedCompanions.empty()) return forcedCompanions;
    if (forcedPresentation) return {};
    if (!settings.liveExtras->contains(LiveExtra::pairs)) return {};
    auto list = activities();
    if (list.empty() || presentation() != list.front()) return {};
    // Takes the second and third entries. The list isn't empty here, so with one entry both ends
    // meet and the result is empty.
    return {list.begin() + 1, list.begin() + std::min<ptrdiff_t>(3, ptrdiff_t(list.size()))};
}

std::vector<NotchViewModel::CompanionFrame> NotchViewModel::companionFrames() const {
    double side = notchSize->height - 6;
    double gap = area.get() == CameraArea::notch ? 12 : 6;
    double width = size().width;
    std::vector<CompanionFrame> frames;
    double sign = 1;
    for (auto activity : companions()) {
        // x counts from the middle of the notch, first right, then left. With width 273, gap 12
        // and side 26 the right one starts at 136.5 + 12 = 148.5, the left one at -148.5 - 26 =
        // -174.5.
        double offset = (width / 2 + gap) * sign;
        double x = sign > 0 ? offset : offset - side;
        frames.push_back({activity, Rect{x, topInset.get() + 3, side, side}});
        sign = -sign;
    }
    return frames;
}

// Only the setting changes. The former lead falls back to its default place in the list, and the
// chosen activity is no longer a companion, so its hover is cleared.
void NotchViewModel::lead(Presentation activity) {
    auto list = companions();
    if (std::find(list.begin(), list.end(), activity) == list.end()) return;
    settings.leadActivity = activity;
    hoveredCompanion = std::nullopt;
    hapticTap();
}

}  // namespace pelko
