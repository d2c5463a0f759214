/*
 * Keeps a short trail of the applications the user was in and, after an absence, tells a story
 * built from what was held at leaving. Activations go through activated() to visit(), and
 * lookCloser() later adds the title of the front window, read on a worker queue. Sleep, screen and
 * lock events end in leave() and comeBack(); leftAt_ separates the two states, and while it is set
 * the trail is frozen and note() takes happenings. Callbacks hold a weak alive_ and check it
 * before touching the recorder.
 */
#include "moments/where_was_i.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/product.h"
#include "core/settings.h"
#include "media/lock_watch.h"
#include "media/screen_power.h"
#include "platform/accessibility.h"
#include "platform/frontmost_app.h"
#include "platform/running_apps.h"
#include "platform/system_time_events.h"
#include "platform/window_activation.h"
#include "platform/workspace.h"

namespace pelko {

namespace {

std::string lowered(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

constexpr double twoHours = 7200;
constexpr double fourHours = 14400;
constexpr double readTimeout = 0.5;

const std::string& ownBundleID() {
    static const std::string id = lowered(Product::string("CFBundleIdentifier").value_or(""));
    return id;
}

// Lower-cased fragments of the identifiers never recorded. The login, lock and authentication
// prompts, password managers (KeePassXC and the other KeePass programs, Bitwarden, 1Password and
// the others), and the desktop's own panels and backgrounds.
const char* const ignoredFragments[] = {
    "loginwindow", "screensaver", "securityagent", "coreautha", "usernotificationcenter", "1password", "agilebits",
    "bitwarden", "keychainaccess", "com.apple.passwords", "dashlane", "lastpass", "keepass",
    // Linux: screen lockers, authentication prompts and keyrings.
    "light-locker", "i3lock", "xsecurelock", "xss-lock", "polkit", "pinentry", "seahorse",
    // Linux: the session's own shell surfaces.
    "gnome-shell", "plasmashell", "xfce4-panel", "xfdesktop", "mate-panel", "lxpanel"};

// A fixed set of ASCII blanks, whatever the locale, so no byte of a multi-byte UTF-8 character can
// be trimmed away.
bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

WhereWasI::WhereWasI(platform::RunLoop& loop) : loop_(loop) {}

// Dropping alive_ first expires the weak pointers held by delayed calls and title reads still on
// their way, which are not cancelled here.
WhereWasI::~WhereWasI() {
    alive_.reset();
    observers_.clear();
    timer_.cancel();
}

void WhereWasI::setRunning(bool on) {
    if (on == isRunning()) return;
    if (!on) {
        // An empty bag is what isRunning() reads as stopped. Delayed calls may still arrive, but
        // while it stays stopped they find no trail and no leftAt_ and return without effect.
        observers_.clear();
        timer_.cancel();
        trail_.clear();
        leftAt_.reset();
        happened_.clear();
        story = std::nullopt;
        return;
    }
    if (!looking_) looking_ = std::make_unique<platform::SerialQueue>("pelko.window-title");
    std::weak_ptr<bool> alive = alive_;

    auto& front = platform::FrontmostApp::shared();
    observers_ += front.activated.subscribe([this, alive, &front] {
        if (!alive.lock()) return;
        if (auto app = front.current()) activated(*app);
    });
    // One absence can bring sleep, dark screens and a lock in turn. leave() takes the first and
    // ignores the rest, so the time away counts from the earliest.
    auto& events = platform::SystemTimeEvents::shared();
    observers_ += events.willSleep.subscribe([this, alive] {
        if (alive.lock()) leave(loop_.now());
    });
    // Linux may wake without the screens having slept: the machine's wake counts as theirs.
    observers_ += events.didWake.subscribe([this, alive] {
        if (alive.lock()) wake();
    });
    observers_ += ScreenPower::shared().isAsleep.sinkChanges([this, alive](const bool& asleep) {
        if (!alive.lock()) return;
        if (asleep)
            leave(loop_.now());
        else
            wake();
    });

    auto lastLock = std::make_shared<bool>(LockWatch::shared().isLocked.get());
    observers_ += LockWatch::shared().isLocked.sinkChanges([this, alive, lastLock](const bool& locked) {
        if (!alive.lock() || locked == *lastLock) return;
        *lastLock = locked;
        isLocked_ = locked;
        if (locked)
            leave(loop_.now());
        else
            comeBack(loop_.now());
    });

    if (auto app = front.current()) activated(*app);
    timer_ = loop_.repeating(
        15,
        [this, alive] {
            if (alive.lock()) lookCloser();
        },
        5);
}

void WhereWasI::wake() {
    std::weak_ptr<bool> alive = alive_;
    // The delay gives the lock state time to arrive. If the session is locked by then nothing is
    // told here, and the unlock ends the absence instead.
    loop_.after(1.5, [this, alive] {
        if (alive.lock() && !isLocked_) comeBack(loop_.now());
    });
}

void WhereWasI::activated(const platform::FrontApp& app) {
    if (app.bundleID.empty() || isIgnored(app.bundleID) || !app.regular) return;
    visit(Spot{app.bundleID, app.name.value_or("App"), std::nullopt, std::nullopt}, loop_.now());
    std::weak_ptr<bool> alive = alive_;
    loop_.after(1, [this, alive] {
        if (alive.lock()) lookCloser();
    });
}

void WhereWasI::visit(Spot spot, Date at) {
    if (leftAt_ || isIgnored(spot.bundleID)) return;
    auto same = [&](const std::pair<Spot, Date>& e) { return e.first.bundleID == spot.bundleID; };
    // An activation carries no title, so the application's earlier entry, title and file included,
    // is moved to the head and serves until a new read replaces it.
    if (!spot.title)
        if (auto it = std::find_if(trail_.begin(), trail_.end(), same); it != trail_.end()) spot = it->first;
    std::erase_if(trail_, same);
    trail_.insert(trail_.begin(), {std::move(spot), at});
    if (trail_.size() > 8) trail_.pop_back();
}

void WhereWasI::lookCloser() {
    if (leftAt_ || !Settings::shared().whereDetail.get() || !platform::isProcessTrustedForAccessibility()) return;
    auto& front = platform::FrontmostApp::shared();
    auto app = front.current();
    // An ignored application never reaches the trail, so with one in front this comparison fails
    // and its window is not read.
    if (!app || app->bundleID.empty() || trail_.empty() || trail_.front().first.bundleID != app->bundleID) return;
    if (!looking_) return;
    const std::string bundleID = app->bundleID;
    const std::string name = app->name.value_or("App");
    std::weak_ptr<bool> alive = alive_;
    looking_->async([read = front.windowReader(), pid = app->pid] { return read(pid, readTimeout); }, loop_,
                    [this, alive, bundleID, name](platform::FrontWindow window) {
                        // The user may have switched or left during the read; a late title must
                        // not land on another application or change a frozen trail.
                        if (!alive.lock() || leftAt_ || trail_.empty() || trail_.front().first.bundleID != bundleID)
                            return;
                        trail_.front().first = Spot{bundleID, name, tidy(window.title, name), window.file};
                    });
}

void WhereWasI::note(Happening happening) {
    if (!leftAt_) return;
    happened_.insert(happened_.begin(), std::move(happening));
    if (happened_.size() > 8) happened_.pop_back();
}

void WhereWasI::leave(Date at) {
    if (leftAt_) return;
    leftAt_ = at;
    happened_.clear();
    spotAtLeaving_ = trail_.empty() ? std::nullopt : std::optional<Spot>(trail_.front().first);
    othersAtLeaving_.clear();
    // Starts at 1 because entry 0 is the spot itself, which has no age limit. Leaving at 10:00
    // with visits at 9:50, 9:30 and 7:00 gives the 9:50 one as the spot and the 9:30 one as the
    // only other; 7:00 is three hours back.
    for (size_t i = 1; i < trail_.size() && othersAtLeaving_.size() < 3; ++i)
        if (at - trail_[i].second < twoHours) othersAtLeaving_.push_back(trail_[i].first);
    copiedAtLeaving_.reset();
    if (Settings::shared().addOns->contains(AddOn::clipboard) && newestCopy)
        if (auto copy = newestCopy(); copy && at - copy->date < twoHours && copy->text) copiedAtLeaving_ = copy->text;
}

void WhereWasI::comeBack(Date at) {
    if (!leftAt_) return;
    const Date start = *leftAt_;
    // Cleared before the length test, so a short absence ends too and its happenings are dropped.
    // With 10 minutes set, 599 s tells nothing and 600 s can.
    leftAt_.reset();
    auto happened = std::move(happened_);
    happened_.clear();
    if (at - start < double(Settings::shared().whereMinutes.get()) * 60) return;

    Story s;
    s.left = start;
    s.back = at;
    s.spot = spotAtLeaving_;
    s.others = othersAtLeaving_;
    s.copied = copiedAtLeaving_;
    s.happened = std::move(happened);
    auto* calendar = CalendarReminders::live();
    if (Settings::shared().addOns->contains(AddOn::calendar) && calendar) {
        s.missed = calendar->started(start, at);
        for (auto& item : calendar->agenda(at))
            if (!item.isAllDay && item.start > at && item.start - at < fourHours) {
                s.next = item;
                break;
            }
    }
    // Other applications, a copied text or a coming event do not make a story on their own.
    if (!s.spot && s.happened.empty() && s.missed.empty()) return;
    story = s;
    if (onReturn) onReturn(s);
}

// Each unit is rounded from the seconds afresh. 3570 s is 59.5 minutes, rounds to 60 and so
// becomes "1 hour"; 84,600 s is 23.5 hours, rounds to 24 and becomes "1 day". Under half a minute
// still gives "1 min".
std::string WhereWasI::duration(double seconds) {
    // std::round rounds halves away from zero.
    double minutes = std::round(seconds / 60);
    if (minutes < 1) return "1 min";
    if (minutes < 60) return std::to_string(int64_t(minutes)) + " min";
    double hours = std::round(seconds / 3600);
    if (hours <= 23) return hours == 1 ? "1 hour" : std::to_string(int64_t(hours)) + " hours";
    double days = std::round(seconds / 86400);
    return days < 2 ? "1 day" : std::to_string(int64_t(days)) + " days";
}

std::optional<std::string> WhereWasI::tidy(const std::optional<std::string>& title, const std::string& app) {
    if (!title) return std::nullopt;
    std::string t = *title;
    size_t first = 0, last = t.size();
    while (first < last && isSpace(static_cast<unsigned char>(t[first]))) ++first;
    while (last > first && isSpace(static_cast<unsigned char>(t[last - 1]))) --last;
    t = t.substr(first, last - first);
    if (t.empty()) return std::nullopt;
    // Each ending is tried once, in this order, so the Edited mark goes before the application's
    // name: for Notes, "Plan - Notes — Edited" becomes "Plan - Notes" and then "Plan".
    for (const std::string& end : {std::string(" \u2014 Edited"), std::string(" - Edited"),
                                   std::string(" \u2013 Edited"), " - " + app, " \u2014 " + app, " \u2013 " + app})
        if (endsWith(t, end)) t.resize(t.size() - end.size());
    if (t.empty() || t == app) return std::nullopt;
    return t;
}

// Fragments match anywhere in the lower-cased id, so "org.keepassxc.KeePassXC" is caught by
// "keepass". A new fragment must itself be in lower case to match.
bool WhereWasI::isIgnored(const std::string& bundleID) {
    const std::string id = lowered(bundleID);
    if (id.empty() || id == ownBundleID()) return true;
    for (const char* fragment : ignoredFragments)
        if (id.find(fragment) != std::string::npos) return true;
    return false;
}

void WhereWasI::go(const Spot& spot) {
    auto& workspace = platform::Workspace::shared();
    if (spot.file && std::filesystem::exists(*spot.file)) {
        // The desktop opens a document with the program it names for it.
        if (workspace.openFile(*spot.file)) return;
    }
    // Reached when there is no document, it is gone or it could not be opened. A process that
    // cannot be raised passes the turn to the next with the same id; when none is raised, the
    // application is started.
    for (const auto& app : platform::RunningApps::shared().list())
        if (app.bundleID == spot.bundleID && platform::WindowActivation::shared().activate(app.pid)) return;
    workspace.openApplication(spot.bundleID);
}

}  // namespace pelko
