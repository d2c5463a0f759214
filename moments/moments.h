// The moments engine: it gets the user ready before a call, tells when it is time to leave,
// asks for follow-ups and greets the morning. Held by the add-on registry.
// FIXME: only the current moment, the announcements and finishing are here; the engine comes with the moments issue.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "moments/calendar_reminders.h"
#include "platform/published.h"

namespace pelko {

class Moments : public ObservableObject {
public:
    struct OnCall {
        std::string appID;
        Date start = 0;
        std::optional<CalendarReminders::AgendaItem> event;
        bool operator==(const OnCall&) const = default;
    };

    struct Moment {
        struct Ready { CalendarReminders::AgendaItem event; bool operator==(const Ready&) const = default; };
        struct OnCall { Moments::OnCall call; bool operator==(const OnCall&) const = default; };
        struct FollowUp { bool operator==(const FollowUp&) const = default; };
        struct Leave { CalendarReminders::AgendaItem event; bool operator==(const Leave&) const = default; };
        struct Morning { bool operator==(const Morning&) const = default; };
        struct WindDown { bool operator==(const WindDown&) const = default; };
        std::variant<Ready, OnCall, FollowUp, Leave, Morning, WindDown> value;
        bool operator==(const Moment&) const = default;

        template <class T>
        const T* as() const { return std::get_if<T>(&value); }
    };

    struct Announcement {
        struct NearlyOver {
            CalendarReminders::AgendaItem item;
            std::optional<CalendarReminders::AgendaItem> next;
        };
        struct FollowUp { std::optional<std::string> title; };
        struct Leave { CalendarReminders::AgendaItem item; };
        struct Ready { CalendarReminders::AgendaItem item; };
        struct WindDown {};
        struct Morning {};
        std::variant<NearlyOver, FollowUp, Leave, Ready, WindDown, Morning> value;
    };

    Published<std::optional<Moment>> current{this};
    Published<bool> wantsMirror{this, false};

    std::function<void(const Announcement&)> onAnnounce;
    std::function<bool()> isLocked;
    std::function<void()> pauseMusic;

    // A request for the state it is in changes nothing.
    void setRunning(bool on) { running_ = on; }
    bool isRunning() const { return running_; }

    // Closes the current moment so that it is not offered again.
    void finish() {
        if (current.get()) current = std::nullopt;
    }

private:
    bool running_ = false;
};

}  // namespace pelko
