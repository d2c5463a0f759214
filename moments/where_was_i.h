// Where-was-I: what happened while the user was away, told when they come back.
// FIXME: only the absence and the notes are here; the recorder (trail, stories) comes with the moments issue.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "moments/calendar_reminders.h"
#include "platform/clock.h"
#include "platform/color.h"
#include "platform/published.h"
#include "platform/uuid.h"

namespace pelko {

class WhereWasI : public ObservableObject {
public:
    struct Happening {
        Uuid id = Uuid::make();
        std::string symbol;
        Color tint;
        std::string title;
        std::string detail;
        std::function<void()> open;  // run when the user picks it; may be empty
    };

    // Where the user was when they left: the application in front and its window.
    struct Spot {
        std::string name;                  // the application's name
        std::optional<std::string> title;  // the window's or document's title
    };

    // What the user is told on coming back.
    struct Story {
        Date left = 0, back = 0;
        std::optional<Spot> spot;
        std::vector<Happening> happened;
        std::vector<CalendarReminders::AgendaItem> missed;
    };

    // Called when the user comes back after being away long enough; set by the notch controller.
    std::function<void(const Story&)> onReturn;

    // Takes the user back to the spot.
    // FIXME: reopening the document with its application comes with the moments issue.
    static void go(const Spot& spot) {
        if (spotOpener) spotOpener(spot);
    }
    static inline std::function<void(const Spot&)> spotOpener;

    // Notes a happening while the user is away, newest first, at most 8; ignored while present.
    void note(Happening happening);
    // Begins an absence (ignored when one has begun) and ends it.
    void leave(Date at);
    void comeBack(Date at);
    bool isAway() const { return leftAt_.has_value(); }

    // A request for the state it is in changes nothing.
    void setRunning(bool on) { running_ = on; }
    bool isRunning() const { return running_; }
    const std::vector<Happening>& happened() const { return happened_; }

    // A span of seconds as short text: "1 min" … "59 min", "1 hour" … "23 hours", "1 day", "2 days" ….
    static std::string duration(double seconds);

private:
    bool running_ = false;
    std::optional<Date> leftAt_;
    std::vector<Happening> happened_;
};

}  // namespace pelko
