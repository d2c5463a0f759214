/*
 * Puts fixed content into the shared add-on models and parts of the given view model, choosing
 * variants by the picture's name. The demo files come first, because both the tray and the
 * clipboard draw on them. After that the clock is read once, and the times in the sections below
 * are offsets from that reading, so they agree with one another within a picture. A name that
 * matches none of a section's cases gets that section's ordinary content.
 */
#include "render/add_on_demo.h"

#include <cmath>
#include <filesystem>

#include "core/platform_words.h"
#include "moments/screenshots.h"
#include "monitors/mirror_view.h"
#include "platform/file_icons.h"
#include "platform/run_loop.h"
#include "platform/ui/bitmap.h"
#include "render/demo_parts.h"

namespace pelko {

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of a long string is
// not scanned.
bool startsWith(const std::string& s, std::string_view prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The tray's demo files: the desktop's Calendar, Notes and Files as applications, /etc/hosts as
// it is and a folder.
std::vector<std::filesystem::path> demoTrayFiles() {
    // A folder that is already there is no error, so repeated calls are fine; other failures are
    // dropped.
    const auto utilities = demoFolder() / "Utilities";
    std::error_code ec;
    std::filesystem::create_directories(utilities, ec);
    // The order matters to showAddOnDemo(), which picks from this list by position: 0 (Calendar)
    // for the clipboard's picture and 3 (/etc/hosts) for its file entry.
    return {demoApp("Calendar"), demoApp("Notes"), demoApp("Files"), "/etc/hosts", utilities};
}

// Makes a clipboard picture from a file's icon, as the shared FileIcons gives it at that moment.
// Without an icon a demo screenshot takes its place, so width and height are read from whichever
// picture was found.
ClipboardHistory::Content demoPicture(const std::filesystem::path& file) {
    auto icon = platform::FileIcons::shared().icon(file);
    if (!icon) icon = Screenshots::demoImage(1);
    ClipboardHistory::Image image;
    image.width = icon->width;
    image.height = icon->height;
    image.thumbnail = icon;
    return ClipboardHistory::Content::image(std::move(image));
}

}  // namespace

void showAddOnDemo(const std::string& name, NotchViewModel& vm) {
    AddOns& addOns = AddOns::shared();

    // File tray and clipboard.
    const auto trayFiles = demoTrayFiles();
    // Other names get an empty tray, which also clears what an earlier call put there.
    addOns.tray.files = name == "addon-tray" ? trayFiles : std::vector<std::filesystem::path>{};
    using Content = ClipboardHistory::Content;
    // The size is tested first because size() - 10 would wrap round for a shorter name, and
    // compare() throws when its position is past the end.
    const bool permission = name.size() >= 10 && name.compare(name.size() - 10, 10, "permission") == 0;
    addOns.clipboard.showDemo(
        {Content::text("https://pelko.guide/a/rather/long/address/that/does/not/fit/on/one/line?with=query"),
         Content::text("Two lines\n   of text, tidied on to one"), Content::files({trayFiles[3]}),
         demoPicture(trayFiles[0]), Content::text("One more"), Content::text("And another")},
        permission ? ClipboardHistory::Access::needsPermission : ClipboardHistory::Access::allowed);

    // The run loop's clock, read once: a second reading further down could put the events of one
    // picture slightly out of step.
    const Date now = platform::RunLoop::main().now();

    // Calendar.
    std::vector<CalendarReminders::AgendaItem> agenda{
        agendaItem("1", "Design review", now - 600, now + 1800, colors::blue, "https://us02web.zoom.us/j/1"),
        agendaItem("2", "Lunch with a title long enough to need cutting off somewhere",
                   now + (startsWith(name, "addon-live") ? 700 : 3600), now + 7200, colors::orange),
        agendaItem("3", "Team stand-up", now + 86'400, now + 88'000, colors::green, "https://meet.google.com/abc"),
    };
    vm.calendar.showDemo(agenda);

    // Where was I: 48 minutes away from a document, with what came meanwhile.
    if (name == "addon-where-empty") {
        addOns.whereWasI.story = std::nullopt;
    } else {
        using Spot = WhereWasI::Spot;
        // demoStory() supplies the absence itself; the other places visited and the copied text
        // are added only here.
        WhereWasI::Story story = demoStory(now);
        story.others = {Spot{"com.apple.Safari", platformWords("Safari"), "Trains to Galway", std::nullopt},
                        Spot{"com.apple.mail", "Mail", std::nullopt, std::nullopt}};
        story.copied = "Booking reference 48213";
        addOns.whereWasI.story = story;
    }

    // Weather: six hours shared by every place.
    std::vector<Weather::Hour> hours;
    const char* hourSymbols[] = {"cloud.sun.fill", "cloud.fill", "cloud.rain.fill"};
    // The temperature falls from 7 to 2 over the six hours. The symbols go round by n % 3,
    // starting at index 1: cloud, rain, sun and cloud, then the same again.
    for (int n = 1; n <= 6; ++n) hours.push_back({now + n * 3600.0, 8.0 - n, hourSymbols[n % 3]});
    struct PlaceRow {
        const char* name;
        const char* zone;
        double celsius;
        const char* symbol;
        const char* summary;
        double high, low;
    };
    const PlaceRow rows[] = {
        {"London", "Europe/London", 8, "cloud.sun.fill", "Partly cloudy", 11, 3},
        {"New York", "America/New_York", -1, "cloud.snow.fill", "Light snow", 2, -6},
        {"Tokyo", "Asia/Tokyo", 12, "moon.stars.fill", "Clear", 15, 7},
        {"Sydney", "Australia/Sydney", 24, "sun.max.fill", "Clear", 27, 19},
    };
    // Places are taken from the top of the table, so one place means London. The largest count
    // must not exceed the number of rows, as the loop below indexes them without a check.
    size_t placeCount = name == "addon-weather-empty" ? 0 : name == "addon-weather-one" ? 1 : 4;
    std::vector<std::pair<Weather::Place, Weather::Forecast>> pairs;
    // The place's second field is i + 1, which differs from row to row: 1 for London, 2 for New
    // York. The hours are the same list for each of them.
    for (size_t i = 0; i < placeCount; ++i)
        pairs.push_back({{rows[i].name, double(i + 1), 0, rows[i].zone},
                         {rows[i].celsius, rows[i].symbol, rows[i].summary, rows[i].high, rows[i].low, hours}});
    addOns.weather.showDemo(pairs);

    // Moments.
    auto meeting = agendaItem("Sunday call with Mum", "Sunday call with Mum", now + 240, now + 2940, colors::blue,
                              "https://us02web.zoom.us/j/1");
    auto callEvent = meeting;
    callEvent.start = now - 1260;
    callEvent.end = now + 1440;
    // Stays empty unless a name below matches, and is assigned even then, so a picture without a
    // moment also clears the one before.
    std::optional<Moments::Moment> moment;
    if (name == "addon-moment-ready")
        moment = Moments::Moment{Moments::Moment::Ready{meeting}};
    else if (name == "addon-moment-call" || name == "addon-moment-live")
        moment = Moments::Moment{Moments::Moment::OnCall{{"com.apple.FaceTime", now - 1260, callEvent}}};
    else if (name == "addon-moment-after")
        moment = Moments::Moment{Moments::Moment::FollowUp{std::string("Sunday call with Mum"), now}};
    else if (name == "addon-moment-leave") {
        // Starts in 28 minutes and lasts half an hour. The location is set separately because
        // agendaItem() does not take one.
        auto dentist = agendaItem("Dentist", "Dentist", now + 1680, now + 3480, colors::orange);
        dentist.location = "Smile Dental, 14 Main Street, Dublin";
        moment = Moments::Moment{Moments::Moment::Leave{dentist}};
    } else if (name == "addon-moment-morning")
        moment = Moments::Moment{Moments::Moment::Morning{"morning|demo"}};
    else if (name == "addon-moment-night" || name == "addon-moment-night-warm")
        moment = Moments::Moment{Moments::Moment::WindDown{}};
    addOns.moments.isDemo = true;
    addOns.moments.current = moment;
    addOns.moments.wantsMirror = name == "addon-moment-ready";
    if (name == "addon-moment-ready") addOns.mic.showDemo(0.6);
    if (name == "addon-moment-ready") vm.camera.demoImage = demoMirrorImage();

    // The call in progress, the download, the AI work.
    addOns.calls.showDemo(CallMonitor::Call{"com.apple.FaceTime", now - 754});
    addOns.progress.fraction = 0.62;
    addOns.ai.isDemo = true;
    addOns.ai.hasRead = true;
    addOns.ai.limits = name == "addon-codex-empty"
                           ? std::vector<AIWork::Limit>{}
                           : std::vector<AIWork::Limit>{{300, 0.38, now + 7000}, {10'080, 0.81, now + 200'000}};
    // The work began 194 seconds before the shared time, which is 3 minutes 14 seconds.
    addOns.ai.working = AIWork::Work{AIWork::Tool::claude, now - 194, "Website", "demo"};

    // Warm screen.
    const bool paused = name.ends_with("paused");
    addOns.warm.isDemo = true;
    // The level, 0 or 0.55, and the reason in pausedFor both follow from `paused`, so the picture
    // cannot show a pause at full warmth or a reason without a pause.
    addOns.warm.showing = paused ? 0.0 : 0.55;
    addOns.warm.choice = std::nullopt;
    addOns.warm.pausedFor = paused ? std::optional<std::string>("Photos") : std::nullopt;

    // Drives.
    addOns.drives.isDemo = true;
    std::vector<Drives::Drive> drives;
    if (name != "addon-drives-empty")
        drives = {{"/Volumes/HOLIDAY", "HOLIDAY", 41'200'000'000, 64'000'000'000, false},
                  {"/Volumes/CAMERA", "CAMERA", 2'100'000'000, 32'000'000'000, false}};
    addOns.drives.drives = drives;
    // The key repeats the path given to the second drive above, and the two have to change
    // together. Other names assign the empty map, which removes an earlier blocked state.
    std::map<std::string, Drives::State> state;
    if (name == "addon-drives-blocked")
        state["/Volumes/CAMERA"] = Drives::Blocked{"CAMERA", {platformWords("Preview")}};
    addOns.drives.state = state;

    // Device batteries: headphones, a keyboard and a mouse running low; the machine's battery
    // health page in its own picture.
    addOns.batteries.isDemo = true;
    addOns.batteries.devices = std::vector<DeviceBatteries::Device>{{"AirPods Pro", 64, "airpodspro"},
                                                                    {"Magic Keyboard", 88, "keyboard.fill"},
                                                                    {"Magic Mouse", 12, "magicmouse.fill"}};
    addOns.batteries.showsAdvanced = name == "addon-batteries-advanced";
    using platform::PropertyDictionary;
    // The detail is built from a property dictionary rather than from finished figures, so what
    // the page shows passes through BatteryDetail's own reading of these keys.
    addOns.batteries.demoDetail = BatteryDetail(PropertyDictionary{
        {"CycleCount", 35},
        {"DesignCycleCount9C", 1000},
        {"Voltage", 12640},
        {"InstantAmperage", 3100},
        {"Temperature", 3110},
        {"ExternalConnected", true},
        {"TimeRemaining", 42},
        {"AdapterDetails", PropertyDictionary{{"Watts", 94}, {"Name", "96W USB-C Power Adapter"}}},
        {"PowerTelemetryData", PropertyDictionary{{"SystemLoad", 16825}}},
        {"BatteryData",
         PropertyDictionary{
             {"AppleRawMaxCapacity", 4499}, {"AppleRawCurrentCapacity", 3240}, {"DesignCapacity", 4629}}},
    });
    if (name == "addon-batteries-advanced") vm.battery.hasBattery = true;

    // System stats: fixed numbers and a wavy history, never sampled.
    addOns.stats.isDemo = true;
    addOns.stats.now = SystemStats::Sample{0.34, 1.14e10, 17179869184.0, 2.12e11, 4.94e11, 2.4e6, 180'000};
    std::vector<double> cpu, memory;
    // The processor's values swing between 0.1 and 0.5, and memory follows 0.3 higher, between 0.4
    // and 0.8, so both stay within 0 and 1. One wave takes about 19 steps, so the 40 values hold
    // roughly two; the first pair is 0.3 and 0.6.
    for (int i = 0; i < 40; ++i) {
        cpu.push_back(0.3 + 0.2 * std::sin(i / 3.0));
        memory.push_back(cpu.back() + 0.3);
    }
    addOns.stats.cpuHistory = cpu;
    addOns.stats.memoryHistory = memory;

    // Focus: 18:42 left of a work phase for the running pictures, else idle; two done today.
    addOns.focus.showDemo(name.find("focus-") != std::string::npos ? std::optional<double>(1122) : std::nullopt,
                          FocusTimer::Phase::work, 2);

    // Reminders: one overdue, one for today, one too long for its line and one without a date;
    // never the user's lists.
    addOns.reminders.isDemo = true;
    // Set outright, so the picture does not depend on the access this machine has granted.
    addOns.reminders.status = platform::CalendarAccess::fullAccess;
    // 90,000 seconds are 25 hours, which puts the first item before today and the third after it
    // at whatever hour the picture is made. The second sits at the start of the day with its flag
    // false, unlike the two that carry an hour.
    addOns.reminders.items = std::vector<RemindersList::Item>{
        {"1", "Send the invoice", now - 90'000, true, colors::orange},
        {"2", "Book the dentist", startOfDay(now), false, colors::blue},
        {"3", "A reminder with quite a long title that won't fit on one line here", now + 90'000, true, colors::green},
        {"4", "Learn the ukulele", std::nullopt, false, colors::purple},
    };

    // Teleprompter: a running roll held still a third of the way in, for the running picture.
    addOns.teleprompter.isDemo = true;
    std::string script;
    for (int i = 0; i < 6; ++i)
        script +=
            "Hello, and thank you all for coming. Today I want to show you something we have been working on "
            "for a while. ";
    addOns.teleprompter.script = script;
    const bool reading = name.ends_with("running");
    // length() is asked for only after the script has been assigned. The offset is 35% of it, so a
    // length of 1000 gives 350; otherwise the roll stands at the top.
    addOns.teleprompter.showDemo(reading, reading ? 0.35 * addOns.teleprompter.length() : 0);

    // Launcher: applications by their entry files (named after what they are), and two shortcuts.
    addOns.launcher.isDemo = true;
    using Item = Launcher::Item;
    // The names Calendar, Notes, Music and Maps are also keys of the table in
    // render/demo_app_icons.cpp. An entry renamed here needs its key renamed there, or
    // demoAppIcon() has no tile for it.
    addOns.launcher.items = {Item::app("/usr/share/applications/Calendar.desktop"),
                             Item::app("/usr/share/applications/Notes.desktop"),
                             Item::app("/usr/share/applications/Music.desktop"),
                             Item::shortcut("Morning"),
                             Item::shortcut("Resize pictures"),
                             Item::app("/usr/share/applications/Maps.desktop")};

    // Calculator.
    addOns.calculator.text = "128 + 15%";

    // Notes: the tidy pictures' note, never saved, so no picture shows what the user wrote.
    addOns.notes.isDemo = true;
    addOns.notes.text =
        "Gift ideas for Mira\n\u2022 The blue scarf\n\u2022 Cinema tickets\n\u2022 That book about bees\n\nAsk Mum for "
        "the cake recipe";
}

}  // namespace pelko
