// The settings window's panes, one view each, bound straight to the settings store (and the
// add-on models) they change. The detail column picks the pane for the current place.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock_state.h"
#include "core/notch_page.h"
#include "core/notch_presentation.h"
#include "core/settings.h"
#include "platform/published.h"
#include "platform/ui/controls.h"
#include "platform/ui/view.h"
#include "settings/settings_window.h"

namespace pelko {

// The notch pane's live preview: a staged screen with a demo notch. The program installs the
// maker (the demo notch lives above this library); without one the pane has no preview.
class NotchPreview : public ObservableObject {
public:
    // Plays a presentation in the preview (closed: the resting notch), on the Lock Screen or not.
    virtual void show(NotchPresentation presentation, bool lockScreen) = 0;
    virtual ui::View view() = 0;
};
void setNotchPreviewMaker(std::function<std::shared_ptr<NotchPreview>()> make);

ui::View NotchPane(SettingsWindow& window, Settings& settings);
// The meetings switch's setter: the setting, then calendar access when it was never asked.
void setCalendarReminders(Settings& settings, bool on);

ui::View ActivitiesPane(Settings& settings);
// Switches a live extra; switching some on also asks for what they need.
void setLiveExtra(Settings& settings, LiveExtra extra, bool on);

ui::View ExtrasPane(Settings& settings);

struct GeneralPane {
    class LoginState;
    static ui::View view(SettingsWindow& window);
    // Adds or removes the autostart entry, then reads the state back (a failure shows in red).
    static void setLogin(LoginState& state, bool on);
    // "Updates": shown only while the update driver has a controller.
    static ui::FormSection updatesSection();
};

ui::View AboutPane();

ui::View AddOnsPane(SettingsWindow& window, Settings& settings);

// The running clock's home time, world cities and alarms, each edit one call into the clock.
struct ClockPane {
    static ui::View view(Settings& settings);
    static ui::View editor(ClockState& clock, Settings& settings);
    static ui::View alarmRow(ClockState& clock, const ClockState::Alarm& alarm);
    // The last part of a zone's identifier, "_" read as a space ("America/New_York": "New York").
    static std::string cityName(const std::string& identifier);
    static constexpr const char* dayLetters[7] = {"M", "T", "W", "T", "F", "S", "S"};
    static constexpr const char* dayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                "Friday", "Saturday", "Sunday"};
};
ui::View AddOnPane(AddOn addOn, Settings& settings);

class Weather;
// The weather add-on's places: each with up, down and remove; a field that adds one.
struct WeatherPlaces {
    class Query;
    static ui::View view(Weather& weather);
};

// A row's small symbol button (move up, move down, remove), dimmed while it cannot act.
ui::View RowIconButton(const char* symbol, bool enabled, std::function<void()> action, const std::string& help,
                       bool destructive = false);

ui::View ArrangePane(Settings& settings);
// The layout editor's shown pages and its pure move rule.
struct LayoutEditor {
    static std::vector<NotchPage> pages(const Settings& settings);
    static std::vector<NotchPage> moving(NotchPage page, int to, const std::vector<NotchPage>& shown,
                                         const std::vector<NotchPage>& order);
    static void shift(Settings& settings, NotchPage page, int by);
    static double tileWidth(size_t shown);
    static ui::View view(Settings& settings);
};

}  // namespace pelko
