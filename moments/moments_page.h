// The notch page `moments`: one card for the engine's current moment, or a quiet page that
// says what comes next (or asks for the calendar). The cards keep no state beyond text being
// typed; every button opens an address, changes a model, switches the notch page or puts the
// moment away and closes the notch, through the context the open notch hands over.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/notch_page.h"
#include "moments/calendar_reminders.h"
#include "moments/moments.h"
#include "more_addons/device_batteries.h"
#include "platform/ui/view.h"

namespace pelko {

class Settings;
class ClockState;
class BrightnessMonitor;
class CameraMirror;
class MicCheck;
class Weather;
class RemindersList;
class WarmScreen;

// What the cards read and reach: the view model's own models and the registry's, and the
// notch's page switching and closing.
struct MomentsContext {
    Settings& settings;
    CalendarReminders& calendar;
    ClockState& clock;
    BrightnessMonitor& brightness;
    CameraMirror& camera;
    Moments& moments;
    MicCheck& mic;
    DeviceBatteries& batteries;
    Weather& weather;
    RemindersList& reminders;
    WarmScreen& warm;
    std::function<void(NotchPage)> go;           // to a page among the available ones
    std::function<bool(NotchPage)> isAvailable;  // the page is among the available ones
    std::function<void()> requestClose;          // closes the notch; may be unset
    // Whether a camera is there for the mirror; the system's answer unless a picture says.
    std::function<bool()> hasCamera;

    void close() const {
        if (requestClose) requestClose();
    }
    void goTo(NotchPage page) const {
        if (go && (!isAvailable || isAvailable(page))) go(page);
    }
};

// Shared by the cards' actions, which run after the view that made them is gone.
using MomentsRef = std::shared_ptr<const MomentsContext>;

struct MomentsPage {
    MomentsRef context;

    ui::View body(Date now) const;
    // The quiet page's detail with full calendar access: the next event a moment could be about.
    static std::string quietDetail(const std::vector<CalendarReminders::AgendaItem>& agenda, Date now);
};

// The six cards.
struct ReadyMoment {
    MomentsRef context;
    CalendarReminders::AgendaItem event;
    ui::View body(Date now) const;

    // The heading's second line at a redraw: "Starts in 1:30", or "Started 2 min ago" (true).
    static std::pair<std::string, bool> countdown(Date start, Date at);
    static bool barLit(int bar, double level) { return level > bar / 9.0; }
    struct Sound {
        std::string name, symbol;
        std::optional<int> level;
        bool operator==(const Sound&) const = default;
    };
    // The sound-output line from the default output as listed (its name and symbol, none when
    // it is not among the outputs) and the battery list: a level when one is known for it.
    static Sound sound(bool preview, const std::optional<std::pair<std::string, std::string>>& output,
                       const std::vector<DeviceBatteries::Device>& devices);
};

struct CallMoment {
    MomentsRef context;
    Moments::OnCall call;
    ui::View body(Date now) const;

    struct Left {
        std::string value, word;  // "5:01", "left" or "over"
        ui::Color colour;
    };
    static Left left(Date end, Date at);
    // The next timed event within three hours that is not the call's own.
    static std::optional<CalendarReminders::AgendaItem> next(const std::vector<CalendarReminders::AgendaItem>& agenda,
                                                             const std::optional<CalendarReminders::AgendaItem>& own,
                                                             Date now);
};

// The follow-up entry of the follow-up and on-call cards: one line added to Reminders.
struct FollowUpField {
    MomentsRef context;
    std::string prompt;
    ui::View body() const;

private:
    ui::View content() const;
};

struct FollowUpMoment {
    MomentsRef context;
    std::optional<std::string> title;
    ui::View body() const;
};

struct LeaveMoment {
    MomentsRef context;
    CalendarReminders::AgendaItem event;
    ui::View body(Date now) const;

    // The maps address that gives directions to the place ("daddr", escaped).
    static std::string directions(const std::string& address);
    // The weather line's hour: the forecast hour nearest the start, the earlier of two as near.
    static std::optional<size_t> nearestHour(const std::vector<Date>& hours, Date start);
};

struct MorningMoment {
    MomentsRef context;
    ui::View body(Date now) const;

    struct Day {
        std::vector<CalendarReminders::AgendaItem> events, timed, birthdays;
    };
    static Day today(const std::vector<CalendarReminders::AgendaItem>& agenda, Date now);
};

struct NightMoment {
    MomentsRef context;
    ui::View body(Date now) const;

    // The first timed event from the next 04:00 to 20 hours after it.
    static std::optional<CalendarReminders::AgendaItem> first(const std::vector<CalendarReminders::AgendaItem>& agenda,
                                                              Date now);
};

}  // namespace pelko
