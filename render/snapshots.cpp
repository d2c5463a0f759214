/*
 * Draws a fixed list of named notch states to PNG files, one after another on a single shared view
 * model. The list gives each state its presentation, page, clock tab, AirPlay symbol and alert
 * key. The run loads these into the model, adds demo content picked by the state's name, lets the
 * view settle and writes the picture. Since the model is reused, what one state sets lasts until a
 * later one replaces it, so the order of the list and the resets in the loop matter. Two
 * environment values set the notch size and limit which states are drawn.
 */
#include "render/snapshots.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>

#include "app/notch_root_view.h"
#include "moments/screenshots.h"
#include "monitors/mirror_view.h"
#include "platform/defaults.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"
#include "render/add_on_demo.h"
#include "render/demo_model.h"
#include "render/demo_parts.h"
#include "render/private_world.h"
#include "render/renderer.h"

namespace pelko {

using P = NotchViewModel::Presentation;
using Pg = NotchViewModel::Page;
using Tab = ClockState::Tab;

namespace {

// Serves the presentations drawn without an open page, live activities as well as the closed
// notch. The page and tab are fillers that put the model back on media and timer after a state
// that used others.
SnapshotState closed(std::string name, P p) {
    return {std::move(name), p, Pg::media, Tab::timer, {}, {}};
}
// The tab counts when the page is the clock; other pages leave it at timer.
SnapshotState open(std::string name, Pg page, Tab tab = Tab::timer) {
    return {std::move(name), P::open, page, tab, {}, {}};
}
// The key must be one that prepareAlerts fills in, because the run looks it up with `at`, which
// throws when it is missing.
SnapshotState alert(std::string name, std::string key) {
    return {std::move(name), P::alert, Pg::media, Tab::timer, {}, std::move(key)};
}

// Searching backwards from position 0 can match only at the start, so a long string is not
// scanned.
bool startsWith(const std::string& s, std::string_view prefix) {
    return s.rfind(prefix, 0) == 0;
}
// The length test must come first: with a shorter string the unsigned subtraction would wrap round
// and `compare` would throw.
bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Builds the alerts once per run, under the keys that the states carry. The plain ones are written
// out here, while the foresight and tip alerts come from the view model's own functions, so those
// pictures show the wording the model gives them.
std::map<std::string, NotchAlert> prepareAlerts(NotchViewModel& vm, Date now) {
    std::map<std::string, NotchAlert> alerts;
    alerts["timer"] =
        demoAlert("timer", colors::orange, "Timer Done", "5:00 timer", {{"Repeat", false}, {"Stop", true}}, true);
    alerts["meeting"] = demoAlert("video.fill", colors::blue, "Design review", "In 5 min \u00b7 14:30",
                                  {{"Join", true}, {"Dismiss", false}}, false);
    alerts["battery"] =
        demoAlert("battery.25percent", colors::red, "Low Battery", "20% remaining. Plug in soon.", {}, false);
    alerts["where"] = demoAlert("arrow.uturn.backward", colors::blue, "Holiday plans.pages", "48 min away \u00b7 2 new",
                                {{"Continue", true}, {"More", false}}, true);
    alerts["morning"] = demoAlert("sun.horizon.fill", colors::yellow, "Good morning", "Team stand-up at 09:30",
                                  {{"See Today", true}, {"Not Now", false}}, true);
    alerts["travel"] = demoAlert("airplane", colors::cyan, "Welcome to New York", "5 hours behind home",
                                 {{"Show", true}, {"OK", false}}, true);
    alerts["done"] =
        demoAlert("doc.on.doc.fill", colors::green, "Finished copying", "Holiday Photos", {{"Show", true}}, false);
    alerts["screenshot"] = demoAlert("camera.viewfinder", colors::teal, "Screenshot", "Drag it anywhere",
                                     {{"Copy", true}, {"Copy Text", false}}, true);
    alerts["screenshot"].image = Screenshots::demoImage();

    // The warning's time is 15:40 on the current day of the local zone, built from calendar parts.
    // An offset from `now` would change the time with the hour of the run.
    const auto zone = platform::TimeZone::current();
    const auto today = zone.civil(now);
    BatteryForesight::Warning warning{"1", "Design review", zone.date(today.year, today.month, today.day, 15, 40, 0),
                                      false};
    alerts["foresight"] = vm.foresightAlert(warning);
    // One set of conditions feeds the three tips, so their pictures differ by the kind of tip
    // alone.
    battery_tip::Conditions conditions{35, 0.72f, 600, 18, 22};
    alerts["tip-brightness"] = vm.tipAlert(BatteryTip::brightness, conditions);
    alerts["tip-fast-drain"] = vm.tipAlert(BatteryTip::fastDrain, conditions);
    alerts["tip-running-low"] = vm.tipAlert(BatteryTip::runningLow, conditions);
    return alerts;
}

// The wide picture of the video pictures: red to orange, a white disc in the middle.
std::shared_ptr<const platform::Picture> wideArt() {
    // 1280 × 720 is 16:9, unlike the square drawn cover, so these pictures show how the views fit
    // a wide image.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
    cairo_t* cr = cairo_create(surface);
    // Both ends have y = 0, so the colour changes from left to right only.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 1280, 0);
    // Resolved for the light scheme explicitly, which keeps the colours the same whatever
    // appearance is in use.
    auto red = ui::Color::red.resolve(ui::ColorScheme::light),
         orange = ui::Color::orange.resolve(ui::ColorScheme::light);
    cairo_pattern_add_color_stop_rgb(gradient, 0, red.r, red.g, red.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, orange.r, orange.g, orange.b);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    // The context holds its own reference to the gradient, so this one can go before the next
    // source is set.
    cairo_pattern_destroy(gradient);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 640, 360, 80, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    // The context goes first; the surface is not destroyed here but handed over to the bitmap on
    // the next line.
    cairo_destroy(cr);
    return std::make_shared<platform::Picture>(ui::Bitmap::adopt(surface).picture());
}

// Runs for each drawn state, not just the clock ones. A name that matches nothing passes an empty
// timer, stopwatch and alarm list, so what an earlier state showed is not carried on. The names
// are compared whole: renaming a state in the list without changing it here loses its demo values.
void setClock(ClockState& clock, const std::string& name, Date now) {
    std::optional<double> timer, stopwatch;
    std::vector<ClockState::Alarm> alarms;
    if (name == "timer-activity" || name == "clock-timer-running" || name == "addon-pair-timer-music") timer = 272;
    if (name == "stopwatch-activity" || name == "clock-stopwatch") stopwatch = 83.4;
    if (name == "clock-alarm") {
        // The dates lie 9 and 30 hours after `now`; they are not worked out from the 7:30 and 9:00
        // beside them.
        alarms.push_back({1, 7, 30, "Gym", ClockState::weekdays, now + 32'400, true, std::nullopt});
        alarms.push_back({2, 9, 0, std::nullopt, ClockState::weekends, now + 108'000, true, std::nullopt});
    }
    clock.showDemo(timer, stopwatch, alarms, ClockState::defaultCities);
}

}  // namespace

// The names do more than label: each is the file name and the value to filter by, and its prefix,
// suffix or whole text selects demo content. They must therefore stay unique, or one picture would
// overwrite another.
const std::vector<SnapshotState>& snapshotStates() {
    // Built on the first call and kept, so the returned reference stays valid and later calls cost
    // nothing.
    static const std::vector<SnapshotState> states = [] {
        std::vector<SnapshotState> s{
            closed("closed", P::closed),
            closed("music", P::music),
            closed("volume", P::volume),
            closed("brightness", P::brightness),
            closed("battery", P::battery),
            open("open", Pg::media),
            {"music-airplay", P::music, Pg::media, Tab::timer, "homepod.fill", {}},
            {"open-airplay", P::open, Pg::media, Tab::timer, "homepod.fill", {}},
            closed("airpods", P::airpods),
            open("mirror", Pg::mirror),
            open("open-wide-art", Pg::media),
            closed("music-wide-art", P::music),
            open("clock-world", Pg::clock, Tab::world),
            open("clock-timer", Pg::clock, Tab::timer),
            open("clock-timer-running", Pg::clock, Tab::timer),
            open("clock-alarm", Pg::clock, Tab::alarm),
            open("clock-stopwatch", Pg::clock, Tab::stopwatch),
            open("addon-media", Pg::media),
            open("addon-clock", Pg::clock, Tab::world),
            open("addon-tray-empty", Pg::tray),
            open("addon-tray", Pg::tray),
            open("addon-clipboard-permission", Pg::clipboard),
            open("addon-clipboard", Pg::clipboard),
            open("addon-calendar", Pg::calendar),
            open("addon-weather-empty", Pg::weather),
            open("addon-weather", Pg::weather),
            open("addon-weather-one", Pg::weather),
            closed("addon-live-call", P::call),
            closed("addon-live-event", P::event),
            closed("addon-live-download", P::download),
            closed("addon-live-charging", P::charging),
            closed("addon-live-awake", P::awake),
            closed("addon-live-song", P::song),
            closed("addon-pair-timer-music", P::timer),
            closed("addon-pair-music-download", P::music),
            open("gallery-first", Pg::gallery),
            open("addon-gallery", Pg::gallery),
            open("addon-where", Pg::whereWasI),
            open("addon-where-empty", Pg::whereWasI),
            alert("addon-where-alert", "where"),
            open("addon-moment-ready", Pg::moments),
            open("addon-moment-call", Pg::moments),
            open("addon-moment-after", Pg::moments),
            open("addon-moment-leave", Pg::moments),
            open("addon-moment-night", Pg::moments),
            open("addon-moment-none", Pg::moments),
            closed("addon-moment-live", P::call),
            open("addon-codex", Pg::codex),
            open("addon-codex-empty", Pg::codex),
            closed("addon-live-agent", P::agent),
            open("addon-reminders", Pg::reminders),
            open("addon-batteries", Pg::batteries),
            open("addon-batteries-advanced", Pg::batteries),
            open("addon-teleprompter", Pg::teleprompter),
            open("addon-teleprompter-running", Pg::teleprompter),
            open("addon-launcher", Pg::launcher),
            open("addon-calculator", Pg::calculator),
            open("addon-breathe", Pg::breathe),
            open("addon-warm", Pg::warm),
            open("addon-warm-paused", Pg::warm),
            open("addon-drives", Pg::drives),
            open("addon-drives-blocked", Pg::drives),
            open("addon-moment-night-warm", Pg::moments),
            open("addon-moment-morning", Pg::moments),
            alert("alert-morning", "morning"),
            alert("alert-foresight", "foresight"),
            alert("alert-travel", "travel"),
            alert("alert-done", "done"),
            alert("alert-screenshot", "screenshot"),
            open("addon-world-travel", Pg::clock, Tab::world),
            open("addon-notes", Pg::notes),
            open("addon-stats", Pg::stats),
            open("addon-focus", Pg::focus),
            open("addon-focus-running", Pg::focus),
            closed("addon-focus-activity", P::focus),
            closed("timer-activity", P::timer),
            closed("stopwatch-activity", P::stopwatch),
            alert("alert-timer", "timer"),
            alert("alert-meeting", "meeting"),
            alert("alert-battery", "battery"),
            alert("tip-brightness", "tip-brightness"),
            alert("tip-fast-drain", "tip-fast-drain"),
            alert("tip-running-low", "tip-running-low"),
        };
        return s;
    }();
    return states;
}

// Takes a value such as "200x38" as 200 wide and 38 high, and falls back to 185 × 32 as a whole,
// never for one side alone. "200" gives one piece and "200x38x5" three, so both fall back. Empty
// pieces are dropped, which is why "x200x38" still counts as two.
Size snapshotNotchSize(const std::optional<std::string>& value) {
    const Size fallback{185, 32};
    if (!value) return fallback;
    auto pieces = splitList(*value, 'x');
    if (pieces.size() != 2) return fallback;
    double w = 0, h = 0;
    try {
        size_t used = 0;
        w = std::stod(pieces[0], &used);
        // `stod` stops quietly at the first character it cannot use: "38pt" would read as 38 with
        // two of four characters used. Comparing the count rejects such a value.
        if (used != pieces[0].size()) return fallback;
        h = std::stod(pieces[1], &used);
        if (used != pieces[1].size()) return fallback;
    } catch (...) {
        // `stod` throws when there is no number at the start, as in "200xabc", or when it is out
        // of range.
        return fallback;
    }
    return {w, h};
}

// No value and an empty value differ: the first means no filter, so all states are drawn, the
// second an empty list, so none are. Spaces are kept, and " closed" matches no state.
std::optional<std::vector<std::string>> snapshotOnly(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return splitList(*value, ',');
}

void renderSnapshots(const std::string& folder, std::vector<SnapshotBody>* bodies) {
    auto env = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    // Declared before the view model, so it is destroyed after it.
    PrivateWorld world(platform::SystemRunLoop().now());
    auto vm = std::make_shared<NotchViewModel>();
    CameraLayout layout;
    layout.area = CameraArea::notch;
    layout.size = snapshotNotchSize(env("PELKO_SNAPSHOT_NOTCH"));
    vm->apply(layout);
    // Tests only that the variable is set, whatever its value. The current layout is applied after
    // the one built above.
    if (env("PELKO_CAMERA")) vm->apply(CameraLayout::current());
    vm->airPods.current = AirPodsMonitor::Headphones{
        "Tove\u2019s AirPods Max 2", "airpodsmax", 82, std::nullopt, std::nullopt, std::nullopt};
    vm->airPods.connectCount = vm->airPods.connectCount.get() + 1;

    auto& loop = world.loop;
    auto alerts = prepareAlerts(*vm, loop.now());
    const auto only = snapshotOnly(env("PELKO_SNAPSHOT_ONLY"));
    const Size pictureSize{760, 340};

    // Track, mirror image and headphones are not reset here. The track is set for add-on and
    // wide-art states, so others keep the one left before them, and a filtered run can start a
    // state from different content than a full run.
    for (const SnapshotState& state : snapshotStates()) {
        if (only && std::find(only->begin(), only->end(), state.name) == only->end()) continue;
        const std::string& name = state.name;
        // Read anew for each state, so its demo track and clock start from the loop's present
        // time, not from the start of the run.
        const Date now = loop.now();
        Settings& settings = *world.settings;
        // Stays empty for names without the prefix, which turns the add-ons off again after an
        // add-on state. This is what separates "gallery-first" from "addon-gallery", both on the
        // gallery page.
        std::set<AddOn> all;
        if (startsWith(name, "addon"))
            for (AddOn a : AddOn::allCases()) all.insert(a);
        settings.addOns = all;
        settings.pageOrder = std::vector<NotchPage>(NotchPage::defaultOrder());
        settings.hiddenPages = std::set<NotchPage>{};

        // The timer pair gets music as its one companion; the music pair gets two, download and
        // agent.
        if (startsWith(name, "addon-pair")) {
            vm->forcedCompanions =
                state.presentation == P::timer ? std::vector<P>{P::music} : std::vector<P>{P::download, P::agent};
        } else {
            vm->forcedCompanions.clear();
        }
        if (startsWith(name, "addon")) {
            showAddOnDemo(name, *vm);
            // Comes after the add-on demo, so this track is the one that stays.
            showDemoTrack(vm->nowPlaying, {"Golden Hour", "Pelko Sessions", 734, 201, demoArtwork()}, now);
        }
        if (name == "mirror") vm->camera.demoImage = demoMirrorImage();
        vm->forcedPresentation = state.presentation;
        vm->nowPlaying.forcedAirPlaySymbol = state.airPlay;
        vm->page = state.page;
        vm->clock.tab = state.tab;
        // The alert is copied out of the map, so changes to the model's alert leave the prepared
        // one as it was. An empty key clears the alert of the state before.
        vm->alert = state.alert.empty() ? std::nullopt : std::optional<NotchAlert>(alerts.at(state.alert));
        if (endsWith(name, "wide-art"))
            showDemoTrack(vm->nowPlaying,
                          {"How to Make Neapolitan Pizza at Home", "Kitchen Channel", 734, 201, wideArt()}, now);
        // Follows the add-on demo, so the timer, stopwatch, alarms and cities chosen here are the
        // last ones set.
        setClock(vm->clock, name, now);
        if (name == "addon-world-travel") vm->clock.home = platform::TimeZone::named("Europe/London");

        // The view is built three times, twice before the 0.6 seconds of settling and once after.
        // It must read `loop.now()` inside the lambda, as the `now` above would freeze the clocks
        // at the state's start.
        ui::Bitmap picture = renderSettled(
            [&] {
                return NotchRootView::body(vm, loop.now())
                    .frame(pictureSize.width, pictureSize.height)
                    .background(ui::View(ui::Color::level(0.85)));
            },
            pictureSize, 0.6);
        if (!picture.isNull()) picture.writePNG(std::filesystem::path(folder) / (name + ".png"));
        // Read after drawing, while the model still holds this state. An entry is added even when
        // no picture was made, so the entries follow the order of the states drawn; without a
        // filter, index i is state i of the list.
        if (bodies) bodies->push_back({name, vm->size()});
    }
}

}  // namespace pelko
