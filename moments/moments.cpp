/*
 * Gathers the settings, agenda, call and idle time into a Scene on each tick, and reduces that to
 * at most one moment. follow() runs first, since the choice depends on the call state it keeps;
 * the kinds are then tried in a fixed order, and the first that fits wins. String keys tie the
 * steps together: announced_ lets a key be announced once, closed_ holds back a moment that was
 * put away, and update() replaces `current` only when the key differs.
 */
#include "moments/moments.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/settings.h"
#include "platform/input_idle.h"
#include "platform/time_zone.h"

namespace pelko {

namespace {

using AgendaItem = CalendarReminders::AgendaItem;

// The nearly-over key's prefix: no other key begins with it.
constexpr std::string_view nudgePrefix = "nudge|";

std::string timeKey(Date date) {
    return CalendarReminders::keyTime(date);
}

bool has(const std::set<MomentKind>& kinds, MomentKind kind) {
    return kinds.contains(kind);
}

// The start of a calendar day, `days` after the one of `date`, as whole seconds.
std::string dayStart(const platform::CivilTime& c, int days, const platform::TimeZone& zone) {
    // With `days` at −1 on the first of a month this passes day 0, so it relies on zone.date
    // carrying into the month before.
    return std::to_string(static_cast<long long>(std::floor(zone.date(c.year, c.month, c.day + days, 0, 0))));
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only the identifier is lower-cased, so the fragments must be written in lower case to match.
bool containsAny(std::string_view bundleID, std::initializer_list<std::string_view> fragments) {
    const std::string id = lower(bundleID);
    return std::any_of(fragments.begin(), fragments.end(),
                       [&id](std::string_view f) { return id.find(f) != std::string::npos; });
}

}  // namespace

bool Moments::OnCall::operator==(const OnCall& other) const {
    auto id = [](const OnCall& c) { return c.event ? c.event->id : std::string(); };
    auto end = [](const OnCall& c) { return c.event ? c.event->end : 0.0; };
    return bundleID == other.bundleID && since == other.since && id(*this) == id(other) && end(*this) == end(other);
}

// The call key includes the event's end, so a meeting that is extended counts as a new moment.
// Wind-down has no date here; announced_ and closed_ use the dated key from night() instead.
std::string Moments::Moment::key() const {
    return std::visit(
        [](const auto& m) -> std::string {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Ready>)
                return "ready|" + m.event.id;
            else if constexpr (std::is_same_v<T, OnCall>)
                return "call|" + timeKey(m.call.since) + "|" + (m.call.event ? m.call.event->id : "") + "|" +
                       timeKey(m.call.event ? m.call.event->end : 0);
            else if constexpr (std::is_same_v<T, FollowUp>)
                return "after|" + timeKey(m.at);
            else if constexpr (std::is_same_v<T, Leave>)
                return "leave|" + m.event.id;
            else if constexpr (std::is_same_v<T, Morning>)
                return m.day;
            else
                return "night";
        },
        value);
}

Moments::Moments(platform::RunLoop& loop) : loop_(loop) {}

Moments::~Moments() {
    timer_.cancel();
}

void Moments::setRunning(bool on) {
    if (on == isRunning()) return;
    if (on) {
        timer_ = loop_.repeating(
            tick, [this] { look(); }, tickTolerance);
        look();
        return;
    }
    // A pending music stop is dropped without pausing anything. morningSince_ is kept along with
    // the key sets, so a restart does not begin the morning hour again.
    timer_.cancel();
    current = std::nullopt;
    onCall_.reset();
    quietSince_.reset();
    afterCall_.reset();
    musicStops = std::nullopt;
}

void Moments::look() {
    const Date now = loop_.now();
    // Cleared before the callback, so the stop fires once and a new time set from inside
    // pauseMusic survives. It is checked only here, so it can come up to a tick late.
    if (auto stop = musicStops.get(); stop && now >= *stop) {
        musicStops = std::nullopt;
        if (pauseMusic) pauseMusic();
    }
    const double idle = platform::InputIdle::shared().secondsSinceLastEvent();
    Settings& settings = Settings::shared();
    Scene scene;
    scene.now = now;
    scene.kinds = settings.moments.get();
    if (CalendarReminders* calendar = CalendarReminders::live()) scene.agenda = calendar->agenda(now);
    if (currentCall) scene.call = currentCall();
    scene.leaveMinutes = settings.leaveMinutes.get();
    scene.windDownAt = settings.windDownAt.get();
    scene.isInUse = idle < idleLimit && !(isLocked && isLocked());
    update(scene);
}

void Moments::update(const Scene& scene) {
    if (isDemo) return;
    follow(scene);
    const Date now = scene.now;
    const auto& kinds = scene.kinds;
    std::optional<Moment> chosen;

    // On a call.
    if (onCall_) {
        // Either kind is enough to show the call. With both off nothing is chosen here, and the
        // later kinds except get ready can still appear during the call.
        if (has(kinds, MomentKind::timeLeft) || has(kinds, MomentKind::followUp))
            chosen = Moment{Moment::OnCall{*onCall_}};
        if (has(kinds, MomentKind::timeLeft) && onCall_->event) {
            const AgendaItem& e = *onCall_->event;
            const double left = e.end - now;
            // Only events longer than ten minutes qualify, in their last five: one from 10:00 to
            // 10:30 is announced from 10:25, one from 10:00 to 10:10 not at all. The end is part
            // of the key, so a moved end can be announced again.
            if (left > 0 && left <= 300 && e.end - e.start > 600) {
                std::optional<AgendaItem> next;
                // Takes the first event in agenda order that starts between one minute before this
                // end and fifteen after it: for an end at 10:30, from 10:29 to 10:45.
                for (const auto& item : scene.agenda)
                    if (!item.isAllDay && item.id != e.id && item.start >= e.end - 60 && item.start <= e.end + 900) {
                        next = item;
                        break;
                    }
                announce(std::string(nudgePrefix) + e.id + "|" + timeKey(e.end), {Announcement::NearlyOver{e, next}});
            }
        }
    }

    // Get ready.
    if (!chosen && has(kinds, MomentKind::ready)) {
        for (const auto& item : scene.agenda) {
            const double until = item.start - now;
            // The window runs from five minutes before the start until just short of ten minutes
            // after it, and closes sooner if the event ends.
            if (item.isAllDay || !item.joinURL || until <= -600 || until > 300 || item.end <= now) continue;
            const std::string key = "ready|" + item.id;
            // A put-away event ends the search instead of being skipped, so an overlapping later
            // one does not take its place until the first leaves the window.
            if (closed_.contains(key)) break;
            if (!onCall_) {
                chosen = Moment{Moment::Ready{item}};
                // A late start of the app or a tick after the beginning still shows the moment,
                // but without an alert.
                if (item.start > now) announce(key, {Announcement::Ready{item}});
            }
            break;
        }
    }

    // Follow up.
    if (!chosen && afterCall_ && has(kinds, MomentKind::followUp) && now - afterCall_->at < 300)
        chosen = Moment{Moment::FollowUp{afterCall_->title, afterCall_->at}};

    // Time to leave.
    if (!chosen && has(kinds, MomentKind::leave)) {
        for (const auto& item : scene.agenda) {
            if (item.isAllDay || item.joinURL || item.address().empty() || item.start <= now ||
                item.start - now > scene.leaveMinutes * 60.0)
                continue;
            const std::string key = "leave|" + item.id;
            if (closed_.contains(key)) break;
            chosen = Moment{Moment::Leave{item}};
            // announce() is what uses up the key, so while nobody is there the alert waits for a
            // later tick with someone present.
            if (scene.isInUse) announce(key, {Announcement::Leave{item}});
            break;
        }
    }

    // Morning.
    if (!chosen && has(kinds, MomentKind::morning)) {
        if (auto day = morning(now)) {
            const auto c = platform::TimeZone::current().civil(now);
            // The hour starts at the first tick with someone present, no later than 10:59 (659
            // minutes). First use at 10:50 offers the moment until 11:50. A higher-ranked moment
            // delays this, because the block is then not reached.
            if ((!morningSince_ || morningSince_->day != *day) && scene.isInUse && c.hour * 60 + c.minute <= 659)
                morningSince_ = MorningSince{*day, now};
            if (morningSince_ && morningSince_->day == *day && now - morningSince_->at < 3600 &&
                !closed_.contains(*day)) {
                chosen = Moment{Moment::Morning{*day}};
                announce(*day, {Announcement::Morning{}});
            }
        }
    }

    // Wind down.
    if (!chosen && has(kinds, MomentKind::windDown)) {
        if (auto key = night(now, scene.windDownAt); key && !closed_.contains(*key)) {
            chosen = Moment{Moment::WindDown{}};
            if (scene.isInUse) announce(*key, {Announcement::WindDown{}});
        }
    }

    // Compared by key rather than by content, so a moment that lasts many ticks is not set again
    // each time.
    const auto& was = current.get();
    if (bool(chosen) != bool(was) || (chosen && chosen->key() != was->key())) current = chosen;
}

void Moments::follow(const Scene& scene) {
    const Date now = scene.now;
    const auto matched = event(now, scene.agenda);

    std::optional<Scene::Call> seen;
    if (scene.call) {
        const std::string& app = scene.call->bundleID;
        if (isCallApp(app))
            seen = scene.call;
        else if (isBrowser(app) && (matched || (onCall_ && onCall_->bundleID == app)))
            seen = scene.call;
    }

    if (!seen) {
        if (!onCall_) return;
        // The gap is timed from the first look without the call. Missing from 10:00:00, it is over
        // at the look at 10:00:20; if it returns sooner, the reset below keeps it as one call.
        if (!quietSince_) quietSince_ = now;
        if (now - *quietSince_ < callGap) return;
        const OnCall ended = *onCall_;
        const Date quiet = *quietSince_;
        onCall_.reset();
        quietSince_.reset();
        // Otherwise a short call could be followed by get ready for the same event, whose window
        // lasts into the minutes after its start.
        if (ended.event) closed_.insert("ready|" + ended.event->id);
        // The length runs to when the call went missing, so the 20 seconds of waiting do not help
        // it reach the three minutes.
        if (has(scene.kinds, MomentKind::followUp) && quiet - ended.since >= followUpCall) {
            std::optional<std::string> title = ended.event ? std::optional(ended.event->title) : std::nullopt;
            // `now` starts the five minutes in which update() offers the follow-up; a new call or
            // finish() ends them early.
            afterCall_ = AfterCall{title, now};
            announce("after|" + timeKey(ended.since), {Announcement::FollowUp{title}});
        }
        return;
    }

    quietSince_.reset();
    afterCall_.reset();
    // Another application replaces the call at once, with no follow-up for the old one. In the
    // same application the first `since` stays, even if the monitor reports a later one.
    if (!onCall_ || onCall_->bundleID != seen->bundleID) {
        onCall_ = OnCall{seen->bundleID, seen->since, matched};
        return;
    }
    // Once tied to an event, the call stays with it and only refreshes its copy, which picks up a
    // changed end. If the event leaves the agenda, the last copy remains.
    if (onCall_->event) {
        const std::string id = onCall_->event->id;
        auto same =
            std::find_if(scene.agenda.begin(), scene.agenda.end(), [&id](const AgendaItem& i) { return i.id == id; });
        if (same != scene.agenda.end()) onCall_->event = *same;
    } else {
        onCall_->event = matched;
    }
}

std::string Moments::Announcement::describe() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, NearlyOver>)
                return "nudge " + v.item.title + " " + (v.next ? v.next->title : "-");
            else if constexpr (std::is_same_v<T, FollowUp>)
                return "follow " + v.title.value_or("-");
            else if constexpr (std::is_same_v<T, Leave>)
                return "leave " + v.item.title;
            else if constexpr (std::is_same_v<T, Ready>)
                return "ready " + v.item.title;
            else if constexpr (std::is_same_v<T, WindDown>)
                return "night";
            else
                return "morning";
        },
        value);
}

// The key is recorded even when no onAnnounce is set, so that announcement is spent.
void Moments::announce(const std::string& key, Announcement announcement) {
    if (!announced_.insert(key).second) return;
    if (onAnnounce) onAnnounce(announcement);
}

// The keys must be built exactly as in update(), or the moment would return on the next tick. A
// call cannot be put away, and a follow-up is forgotten rather than closed.
void Moments::finish() {
    const auto& now = current.get();
    if (!now) return;
    if (now->as<Moment::OnCall>()) return;
    if (now->as<Moment::FollowUp>())
        afterCall_.reset();
    else if (auto* r = now->as<Moment::Ready>())
        closed_.insert("ready|" + r->event.id);
    else if (auto* l = now->as<Moment::Leave>())
        closed_.insert("leave|" + l->event.id);
    else if (auto* m = now->as<Moment::Morning>())
        closed_.insert(m->day);
    else if (auto key = night(loop_.now(), Settings::shared().windDownAt.get()))
        closed_.insert(*key);
    current = std::nullopt;
}

std::optional<std::string> Moments::morning(Date date) {
    const auto zone = platform::TimeZone::current();
    const auto c = zone.civil(date);
    if (c.hour < 5 || c.hour > 11) return std::nullopt;
    return "morning|" + dayStart(c, 0, zone);
}

// The hours after midnight belong to the evening before, so one key spans the night. With 1350
// (22:30), both 23:00 on the 5th and 01:00 on the 6th give the start of the 5th. A setting before
// 04:00, such as 60, starts after midnight and so always takes the day before.
std::optional<std::string> Moments::night(Date date, int windDownAt) {
    const auto zone = platform::TimeZone::current();
    const auto c = zone.civil(date);
    const int m = c.hour * 60 + c.minute;
    bool active;
    int days;
    if (windDownAt < 240) {
        active = windDownAt <= m && m <= 239;
        days = -1;
    } else {
        active = m >= windDownAt || m <= 239;
        days = m > 239 ? 0 : -1;
    }
    if (!active) return std::nullopt;
    return "night|" + dayStart(c, days, zone);
}

std::optional<AgendaItem> Moments::event(Date date, const std::vector<AgendaItem>& agenda) {
    const AgendaItem* best = nullptr;
    for (const auto& item : agenda) {
        // Leaves events that start in under ten minutes or ended less than fifteen minutes ago.
        if (item.isAllDay || !item.joinURL || item.start - date >= 600 || item.end - date <= -900) continue;
        // The nearest start wins, and a tie keeps the earlier in the agenda. At 10:20, an event
        // starting at 10:25 beats one that began at 10:00.
        if (!best || std::abs(item.start - date) < std::abs(best->start - date)) best = &item;
    }
    return best ? std::optional(*best) : std::nullopt;
}

// The first fragments are the identifiers' of other systems, which the self-test and stored
// states use; the rest are the desktop ids and program names of the Linux clients.
bool Moments::isCallApp(std::string_view bundleID) {
    return containsAny(bundleID, {"facetime", "us.zoom", "teams", "webex", "slack", "discord", "whatsapp", "skype",
                                  "telegram", "signal", "viber", "mobilephone", "co.teamport.around", "gather", "zoom",
                                  "jitsi", "im.riot", "element-desktop", "io.element"});
}

// follow() asks isCallApp() first, so an identifier that fits both lists needs no calendar event.
bool Moments::isBrowser(std::string_view bundleID) {
    return containsAny(bundleID, {"safari", "chrome", "firefox", "edgemac", "brave", "company.thebrowser", "opera",
                                  "vivaldi", "webkit", "chromium", "microsoft-edge", "com.microsoft.edge", "epiphany"});
}

}  // namespace pelko
