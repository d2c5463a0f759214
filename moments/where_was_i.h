// Where-was-I: which application (and, with the user's leave, which window) the user was in,
// the other applications of the last two hours and the text copied last, kept while the user
// works; when they come back from a long enough absence (the screens or the machine slept, or
// the session was locked), a story of the time away with what finished and which events began.
// Everything stays in memory. The add-on registry holds the one recorder and switches it; the
// notch controller sets onReturn; the notch view model reports happenings with note().
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "moments/calendar_reminders.h"
#include "platform/clock.h"
#include "platform/color.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/serial_queue.h"
#include "platform/uuid.h"

namespace pelko {

namespace platform {
struct FrontApp;
}

class WhereWasI : public ObservableObject {
public:
    // An application the user was in; its identity in lists is bundleID.
    struct Spot {
        std::string bundleID;
        std::string name;                           // "App" when it has none
        std::optional<std::string> title;           // the front window's tidied title; only with window detail
        std::optional<std::filesystem::path> file;  // the document in that window; only with window detail
        bool operator==(const Spot&) const = default;
    };

    struct Happening {
        Uuid id = Uuid::make();
        std::string symbol;
        Color tint;
        std::string title;
        std::string detail;
        std::function<void()> open;  // run when the user picks it; may be empty
    };

    // One absence, as told on coming back.
    struct Story {
        Date left = 0;
        Date back = 0;
        std::optional<Spot> spot;
        std::vector<Spot> others;  // at most three, of the two hours before leaving, newest first
        std::optional<std::string> copied;
        std::vector<Happening> happened;  // newest first, at most eight
        std::vector<CalendarReminders::AgendaItem> missed;
        std::optional<CalendarReminders::AgendaItem> next;
    };

    // The clipboard history's newest item, as the recorder needs it: its date and its text
    // (none for a picture or files).
    struct Copy {
        Date date = 0;
        std::optional<std::string> text;
    };

    explicit WhereWasI(platform::RunLoop& loop = platform::RunLoop::main());
    ~WhereWasI() override;

    Published<std::optional<Story>> story{this};
    // Called once for every story told; set by the notch controller.
    std::function<void(const Story&)> onReturn;
    // The clipboard history's newest item; set by the add-on registry, which holds the history.
    std::function<std::optional<Copy>()> newestCopy;

    // A request for the state it is in changes nothing.
    void setRunning(bool on);
    bool isRunning() const { return observers_.size() > 0; }

    // Records a happening during an absence, newest first, at most 8; ignored while present.
    void note(Happening happening);
    // Puts an application at the head of the trail; ignored while away.
    void visit(Spot spot, Date at);
    // Begins an absence; ignored when one has begun.
    void leave(Date at);
    // Ends an absence, and tells a story when it was long enough and has something to tell.
    void comeBack(Date at);

    bool isAway() const { return leftAt_.has_value(); }
    const std::vector<Happening>& happened() const { return happened_; }
    const std::vector<std::pair<Spot, Date>>& trail() const { return trail_; }

    // A span of seconds as short text: "1 min" … "59 min", "1 hour" … "23 hours", "1 day", "2 days" ….
    static std::string duration(double seconds);
    // A window title without its "Edited" mark and its application's name; none when nothing
    // else is left.
    static std::optional<std::string> tidy(const std::optional<std::string>& title, const std::string& app);
    // Applications never recorded: none, Pelko itself, the login, lock and authentication
    // prompts, password managers and the desktop's own shell surfaces.
    static bool isIgnored(const std::string& bundleID);
    // Brings the user back: raises the application's window when it runs, else starts it
    // (with the document, when the spot has one that still exists). Nothing when the desktop
    // knows no such application.
    static void go(const Spot& spot);

private:
    void activated(const platform::FrontApp& app);
    void lookCloser();
    void wake();

    platform::RunLoop& loop_;
    std::vector<std::pair<Spot, Date>> trail_;
    std::optional<Date> leftAt_;
    bool isLocked_ = false;
    std::optional<Spot> spotAtLeaving_;
    std::vector<Spot> othersAtLeaving_;
    std::optional<std::string> copiedAtLeaving_;
    std::vector<Happening> happened_;
    SubscriptionBag observers_;
    platform::Cancellable timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<platform::SerialQueue> looking_;
};

}  // namespace pelko
