/*
 * Merges two calendar sources, the desktop's calendar service and folders of calendar files, into
 * one event store and one reminder store. The service comes from a loadable module and starts on
 * the first request for access; until then, or if loading fails, the stores work from the folders
 * alone. Its notices are gathered into single signals on the run loop, which the stores relay as
 * their own changes. Both stores refer to the same service object, so it has to outlive them.
 */
#include "platform/linux/desktop_calendars.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/desktop_entry.h"
#include "platform/files.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/vdir.h"
#include "platform/loaded_module.h"
#include "platform/paths.h"
#include "platform/system_log.h"
#include "platform/time_zone.h"
#include "platform/workspace.h"

#ifndef PELKO_CALENDAR_SERVICE_MODULE
#define PELKO_CALENDAR_SERVICE_MODULE ""
#endif

namespace pelko::platform {

namespace fs = std::filesystem;

namespace {

using State = CalendarService::State;

// How long a request for access waits for the service's first answer.
constexpr double answerBound = 10;

// A module that can't be loaded is logged and gives null, which the service object reports as
// unavailable; the folders go on working.
std::unique_ptr<CalendarService> loadModule(CalendarService::Options options) {
    std::string error;
    void* make = loadedModuleSymbol("libPelkoCalendarService.so", PELKO_CALENDAR_SERVICE_MODULE,
                                    "pelko_calendar_service", error);
    if (!make) {
        systemLog("calendar", "the desktop's calendar service could not be read: " + error);
        return nullptr;
    }
    // The factory gets a pointer to the local options, valid only during the call, and its result
    // is owned by the returned pointer.
    return std::unique_ptr<CalendarService>(reinterpret_cast<MakeCalendarService>(make)(&options));
}

// "~/.local/share/calendars" for a folder below the home folder.
std::string shown(const fs::path& folder) {
    std::string home = paths::home().string(), text = folder.string();
    // Comparing with the slash included keeps siblings apart: with home /home/u, /home/u/cal is
    // shown as ~/cal but /home/u2/cal stays whole.
    if (!home.empty() && text.rfind(home + "/", 0) == 0) return "~" + text.substr(home.size());
    return text;
}

// Access from the two sources: the service's calendars, the folders' status.
CalendarAccess combined(bool started, State service, CalendarAccess folders) {
    // One readable source is enough, so a missing service does not hide readable folders.
    if (folders == CalendarAccess::fullAccess || service == State::answered) return CalendarAccess::fullAccess;
    // Asked, and there is nothing to read anywhere.
    if (started && service == State::unavailable) return CalendarAccess::denied;
    // Covers a service not yet started or still starting, when a request for access may yet change
    // the answer.
    return CalendarAccess::notDetermined;
}

// Answers `done` once the service's state has settled, or after the bound.
void whenAnswered(RunLoop& loop, DesktopCalendarService& service, bool tasks,
                  std::vector<std::shared_ptr<Subscription>>& waiting, std::function<void()> done) {
    // Started before the state is read: an unstarted service counts as starting, and a failed load
    // settles it at once.
    service.start();
    auto settled = [&service, tasks] {
        return (tasks ? service.taskState() : service.eventState()) != State::starting;
    };
    if (settled()) {
        // Posted rather than called, so the caller never sees done run inside its own request.
        loop.post(std::move(done));
        return;
    }
    // Drops the subscriptions of earlier requests that have been answered, so the list does not
    // grow with each request.
    std::erase_if(waiting, [](const auto& s) { return !s->isActive(); });
    auto subscription = std::make_shared<Subscription>();
    auto timer = std::make_shared<Cancellable>();
    // Shared by the state signal and the timer; whichever comes first answers.
    auto finish = std::make_shared<std::function<void()>>();
    // Weak because the subscription's callback holds finish; a strong pointer back would make the
    // two keep each other alive.
    std::weak_ptr<Subscription> weak = subscription;
    *finish = [weak, timer, done = std::move(done)]() mutable {
        if (auto s = weak.lock()) s->cancel();
        timer->cancel();
        // The callback is taken out before it runs, so a second call to finish, even from within
        // it, does nothing.
        if (auto run = std::exchange(done, nullptr)) run();
    };
    *subscription = service.stateChanged.subscribe([settled, finish] {
        if (settled()) (*finish)();
    });
    *timer = loop.schedule(answerBound, [finish] { (*finish)(); });
    // The list keeps the subscription beyond this function, as finish holds only a weak pointer to
    // it.
    waiting.push_back(subscription);
}

}  // namespace

// MARK: the service

DesktopCalendarService::DesktopCalendarService(RunLoop& loop, std::vector<std::string> addresses, Make make)
    : loop_(loop), addresses_(std::move(addresses)), make_(std::move(make)) {}

DesktopCalendarService::~DesktopCalendarService() {
    // The service works on the GLib loop, so it has to go before the loop does.
    service_.reset();
    glib_.reset();
}

void DesktopCalendarService::start() {
    // The flag is set before anything else, so repeated or nested calls do nothing and a failed
    // load is not tried again.
    if (std::exchange(started_, true)) return;
    glib_ = std::make_unique<GLibMainLoop>(loop_);
    CalendarService::Options options;
    options.addresses = addresses_;
    options.parseColor = [](std::string_view text) { return parseColor(text); };
    options.log = [](const std::string& line) { systemLog("calendar", line); };
    // These callbacks capture this and rely on the destructor dropping the service before the
    // members they touch.
    options.eventsChanged = [this] { later(eventsPending_, eventsChanged); };
    options.remindersChanged = [this] { later(remindersPending_, remindersChanged); };
    options.stateChanged = [this] { later(statePending_, stateChanged); };
    // A factory given to the constructor takes the place of the loadable module.
    service_ = make_ ? make_(std::move(options)) : loadModule(std::move(options));
    // With no service nothing else would announce a change, so listeners are told here, directly,
    // that the state went from starting to unavailable.
    if (!service_) stateChanged.send();
}

// The service speaks from inside GLib's dispatch; its listeners hear it on the loop's next
// pass, once for a burst of notices.
void DesktopCalendarService::later(bool& pending, Signal<>& signal) {
    if (std::exchange(pending, true)) return;
    // The posted task may run after this object is gone. The weak token shows that, and is checked
    // before the captured references to members are used.
    std::weak_ptr<int> life = life_;
    loop_.post([this, life, &pending, &signal] {
        if (life.expired()) return;
        // Cleared before sending, so a notice raised by a listener posts a new pass instead of
        // being lost.
        pending = false;
        signal.send();
    });
}

CalendarService::State DesktopCalendarService::eventState() const {
    // Unstarted looks the same as starting; combined() takes the started flag separately to tell
    // them apart.
    if (!started_) return State::starting;
    return service_ ? service_->eventState() : State::unavailable;
}

CalendarService::State DesktopCalendarService::taskState() const {
    if (!started_) return State::starting;
    return service_ ? service_->taskState() : State::unavailable;
}

std::optional<std::string> desktopCalendarProgram() {
    // The desktops' own calendar programs first, then any program that opens calendars.
    static const std::vector<std::string> known = {"org.gnome.Calendar", "org.gnome.Evolution", "org.kde.korganizer",
                                                   "org.kde.merkuro.calendar", "thunderbird"};
    auto& entries = DesktopEntries::shared();
    // The list's order is the preference. Hidden entries are skipped here, and the entry's own id
    // is returned, not the one searched for.
    for (const auto& id : known)
        if (auto entry = entries.find(id); entry && !entry->hidden) return entry->id;
    for (const auto& entry : entries.applications())
        if (std::find(entry.mimeTypes.begin(), entry.mimeTypes.end(), "text/calendar") != entry.mimeTypes.end())
            return entry.id;
    return std::nullopt;
}

namespace {

// Sends the user where calendars are added: the calendar program, else only the log says where
// they are read from (the pages say it too).
void openCalendarProgram(const std::string& where) {
    // The log line is written both when no program is found and when the one found could not be
    // opened.
    if (auto program = desktopCalendarProgram(); program && Workspace::shared().openApplication(*program)) return;
    systemLog("calendar", "no calendar program is installed; calendars are read from " + where);
}

std::string folderList(const std::vector<fs::path>& roots) {
    std::string where;
    for (const auto& root : roots) where += (where.empty() ? "" : ", ") + shown(root);
    return where;
}

}  // namespace

// MARK: events

DesktopEventStore::DesktopEventStore(RunLoop& loop, DesktopCalendarService& service, VdirEventStore::Options vdir)
    : loop_(loop), service_(service), vdir_(loop, std::move(vdir)) {
    // Changes from either source are relayed as one signal. The service's state is among them
    // because status() depends on it, even when no event has changed.
    relays_ += vdir_.changed.subscribe([this] { changed.send(); });
    relays_ += service_.eventsChanged.subscribe([this] { changed.send(); });
    relays_ += service_.stateChanged.subscribe([this] { changed.send(); });
}

CalendarAccess DesktopEventStore::status() {
    return combined(service_.isStarted(), service_.eventState(), vdir_.status());
}

bool DesktopEventStore::isReading() {
    auto* s = service_.service();
    // Null until the service has been started and loaded, which counts as not reading.
    return s && s->isReadingEvents();
}

void DesktopEventStore::requestAccess(std::function<void(CalendarAccess)> done) {
    // Rereads the folders first, so that the status given at the end reflects what is on disk now.
    vdir_.reload();
    // The status is computed when the answer is due, not when it was asked for; false selects the
    // state of events rather than tasks.
    whenAnswered(loop_, service_, false, waiting_, [this, done = std::move(done)] {
        if (done) done(status());
    });
}

std::vector<CalendarEvent> DesktopEventStore::events(Date from, Date to) {
    std::vector<CalendarEvent> out;
    if (auto* s = service_.service()) out = s->events(from, to, TimeZone::current().identifier());
    auto folders = vdir_.events(from, to);
    if (folders.empty()) return out;
    // An event present in both sources is shown once, from the service. If the service has a and b
    // and the folders b and c, the result is a, b, c.
    std::set<std::string> known;
    for (const auto& e : out)
        if (!e.identifier.empty()) known.insert(e.identifier);
    // Events without an identifier can't be matched and are kept. Only the service's identifiers
    // are compared, so several folder events sharing one all stay.
    for (auto& e : folders)
        if (e.identifier.empty() || !known.contains(e.identifier)) out.push_back(std::move(e));
    return out;
}

bool DesktopEventStore::openEvent(const std::string& identifier) {
    if (identifier.empty()) return false;
    auto* s = service_.service();
    auto text = s ? s->eventText(identifier) : std::nullopt;
    // The service doesn't know this identifier, or isn't there, so it is tried as a folder's
    // event.
    if (!text) return vdir_.openEvent(identifier);
    // A calendar program is opened as a whole, without being given the event; the file below is
    // used only when that fails.
    if (auto program = desktopCalendarProgram(); program && Workspace::shared().openApplication(*program)) return true;
    // One fixed name, so each event handed on replaces the one before instead of piling up in the
    // cache.
    fs::path file = paths::caches() / "events" / "event.ics";
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (!writeFileAtomically(file, *text, &error)) {
        systemLog("calendar", "couldn't hand the event on: " + error.message());
        return false;
    }
    return Workspace::shared().openFile(file);
}

void DesktopEventStore::openAccessSettings() {
    openCalendarProgram(folderList(vdir_.roots()));
}

std::string DesktopEventStore::sourcesLine() {
    return "Pelko reads the desktop's calendars (Evolution Data Server) and the folders " + folderList(vdir_.roots()) +
           ".";
}

// MARK: reminders

DesktopReminderStore::DesktopReminderStore(RunLoop& loop, DesktopCalendarService& service,
                                           VdirReminderStore::Options vdir)
    : loop_(loop), service_(service), vdir_(loop, std::move(vdir)) {
    relays_ += vdir_.changed.subscribe([this] { changed.send(); });
    relays_ += service_.remindersChanged.subscribe([this] { changed.send(); });
    relays_ += service_.stateChanged.subscribe([this] { changed.send(); });
}

CalendarAccess DesktopReminderStore::status() {
    return combined(service_.isStarted(), service_.taskState(), vdir_.status());
}

void DesktopReminderStore::requestAccess(std::function<void()> done) {
    vdir_.reload();
    // True waits for the state of tasks, which can settle separately from that of events.
    whenAnswered(loop_, service_, true, waiting_, [done = std::move(done)] {
        if (done) done();
    });
}

std::vector<Reminder> DesktopReminderStore::incompleteReminders() {
    std::vector<Reminder> out;
    if (auto* s = service_.service()) out = s->incompleteReminders(TimeZone::current().identifier());
    // Unlike events, reminders are joined without removing duplicates, the service's first.
    for (auto& r : vdir_.incompleteReminders()) out.push_back(std::move(r));
    return out;
}

void DesktopReminderStore::complete(const std::string& identifier, Saved saved) {
    // The service's reminders are "list\nitem"; a folder's are file paths.
    if (identifier.find('\n') == std::string::npos) return vdir_.complete(identifier, std::move(saved));
    if (auto* s = service_.service()) return s->complete(identifier, loop_.now(), std::move(saved));
    // The identifier belongs to a service that isn't there, so the caller is told of the failure
    // rather than left waiting.
    if (saved) saved(false);
}

void DesktopReminderStore::add(const std::string& title, Saved saved) {
    // A new reminder goes to the service only once it has answered; while it is starting or
    // unavailable, the folders take it.
    if (auto* s = service_.service(); s && s->taskState() == State::answered)
        return s->add(title, loop_.now(), std::move(saved));
    vdir_.add(title, std::move(saved));
}

void DesktopReminderStore::openAccessSettings() {
    openCalendarProgram(folderList(vdir_.roots()));
}

}  // namespace pelko::platform
