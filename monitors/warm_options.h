// The rows of the warm screen's settings, as the settings window's add-ons pane shows them in
// its form: the evening schedule and its times, the applications that keep true colours (and
// the menu that adds one), and the Night Shift way. What each row reads and does is here; the
// pane draws them with its form controls (settings/add_ons_pane.cpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/clock.h"

namespace pelko {

struct WarmOptions {
    Settings& settings;

    struct App {
        std::string bundleID;
        std::string name;
        bool operator==(const App&) const = default;
    };
    enum class Row { schedule, times, addApp, app, nightShift, nightShiftHelp };

    // The rows in order; the times only with the schedule on, one app row per listed
    // identifier; the Night Shift rows only where a blue-light client is installed (none on
    // Linux), the help row only with the Night Shift way off.
    std::vector<Row> rows() const;
    static constexpr const char* scheduleTitle = "Every evening";
    static constexpr const char* scheduleLine =
        "Comes on little by little over 45 minutes, so you won't notice it change.";
    static constexpr const char* appsTitle = "True colours in";
    static constexpr const char* appsLine = "Photos, and photo and video editors, already have them.";
    static constexpr const char* nightShiftTitle = "Warm through Night Shift";
    static constexpr const char* helpTitle = "Using Night Shift?";
    static constexpr const char* helpLine = "Switch it off there, or the two add up.";
    // The Night Shift switch's line, by whether this machine's screen needs that way.
    static std::string nightShiftLine(const std::string& chip);

    // The running applications the menu offers: those of the desktop that have a bundle
    // identifier and keep no true colours yet, by name (case-insensitive, the locale's order).
    std::vector<App> running() const;
    void add(const std::string& bundleID);
    // Removes every entry equal to the identifier, keeping the others in order.
    void remove(const std::string& bundleID);
    // A listed identifier's name: its application's, else the identifier itself.
    static std::string name(const std::string& bundleID);

    // A time picker's minutes after midnight as today's date, and back.
    static Date pickerDate(int minutes, Date today);
    static int minutes(Date picked);
};

}  // namespace pelko
