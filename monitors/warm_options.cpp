/*
 * Supplies the data behind the warm screen's settings rows: which rows appear, which applications
 * can be listed, and how times convert for the pickers. Nothing is cached: rows() and running()
 * read the settings and the shared platform services on each call, so a change made through add()
 * or remove() shows the next time they are called. The test for true colours is WarmScreen's own,
 * so the menu and the pausing agree.
 */
#include "monitors/warm_options.h"

#include <algorithm>
#include <set>

#include "monitors/night_shift.h"
#include "monitors/warm_screen.h"
#include "platform/locale_text.h"
#include "platform/running_apps.h"
#include "platform/time_zone.h"

namespace pelko {

std::vector<WarmOptions::Row> WarmOptions::rows() const {
    std::vector<Row> out{Row::schedule};
    if (settings.warmSchedule.get()) out.push_back(Row::times);
    out.push_back(Row::addApp);
    for (size_t i = 0; i < settings.warmApps->size(); ++i) out.push_back(Row::app);
    // Only where there is a Night Shift to warm through or to clash with: none on Linux.
    if (!BlueLightClient::shared()) return out;
    out.push_back(Row::nightShift);
    if (!settings.warmViaNightShift.get()) out.push_back(Row::nightShiftHelp);
    return out;
}

std::string WarmOptions::nightShiftLine(const std::string& chip) {
    return WarmScreen::needsNightShift(chip)
               ? "Needed on this Mac, whose screen ignores other ways of changing its colours."
               : "Only if the screen doesn't change colour. Pelko puts your Night Shift settings back afterwards.";
}

std::vector<WarmOptions::App> WarmOptions::running() const {
    auto& apps = platform::RunningApps::shared();
    const auto& listed = settings.warmApps.get();
    const std::set<std::string> also(listed.begin(), listed.end());
    std::vector<App> out;
    std::set<std::string> seen;
    // An application of the desktop is one its desktop entry names (the Dock's regular ones).
    for (auto& a : apps.list()) {
        // This drops built-in photo and video editors as well as listed applications, since
        // needsTrueColour() checks both.
        if (a.bundleID.empty() || seen.contains(a.bundleID) || WarmScreen::needsTrueColour(a.bundleID, also)) continue;
        auto name = apps.localizedName(a.pid);
        if (!name) continue;
        // An identifier is marked only once a name is found, so a nameless process doesn't hide a
        // later, named one of the same application.
        seen.insert(a.bundleID);
        out.push_back({a.bundleID, *name});
    }
    std::sort(out.begin(), out.end(),
              [](const App& x, const App& y) { return platform::localizedCaseInsensitiveLess(x.name, y.name); });
    return out;
}

void WarmOptions::add(const std::string& bundleID) {
    // Appends without looking for an equal entry; running() already leaves listed identifiers out
    // of the menu.
    settings.warmApps.modify([&](std::vector<std::string>& list) { list.push_back(bundleID); });
}

void WarmOptions::remove(const std::string& bundleID) {
    settings.warmApps.modify([&](std::vector<std::string>& list) { std::erase(list, bundleID); });
}

std::string WarmOptions::name(const std::string& bundleID) {
    return platform::applicationName(bundleID).value_or(bundleID);
}

Date WarmOptions::pickerDate(int minutes, Date today) {
    auto zone = platform::TimeZone::current();
    auto c = zone.civil(today);
    // The day comes from today in the current zone and the time from the minutes: 420 gives 7:00.
    return zone.date(c.year, c.month, c.day, minutes / 60, minutes % 60, 0);
}

int WarmOptions::minutes(Date picked) {
    // Seconds are dropped, so 21:30:40 gives 1290.
    auto c = platform::TimeZone::current().civil(picked);
    return c.hour * 60 + c.minute;
}

}  // namespace pelko
