/*
 * Turns the event store's calendars into an agenda, a published next event and one-time alerts.
 * The poll timer and the store's change signal both lead to check(), which drops the agenda cache,
 * reads the status and then lets findUpcoming() and the alert loop act on it. agenda() fills the
 * cache when asked and reuses it until the next check(). Once showDemo() has set its items, they
 * answer for the agenda and the alerts stay off.
 */
#include "moments/calendar_reminders.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "core/settings.h"
#include "platform/locale_text.h"
#include "platform/time_zone.h"
#include "platform/utf8.h"

namespace pelko {

namespace {

CalendarReminders*& liveInstance() {
    static CalendarReminders* p = nullptr;
    return p;
}

// The first moment of the calendar day `days` after the day of `now`, in the user's zone.
Date startOfDay(Date now, int days) {
    // Counting calendar days instead of adding 86 400 s keeps the result at midnight when a clock
    // change makes a day 23 or 25 hours long.
    auto zone = platform::TimeZone::current();
    auto c = zone.civil(now);
    return zone.date(c.year, c.month, c.day + days, 0, 0);
}

}  // namespace

// MARK: the agenda item's computed values

bool CalendarReminders::AgendaItem::isToday(Date now) const {
    return start < startOfDay(now, 1);
}

bool CalendarReminders::AgendaItem::isNow(Date now) const {
    // The end is exclusive: an event that ends at 10:30 is no longer under way at 10:30.
    return !isAllDay && start <= now && end > now;
}

std::string CalendarReminders::AgendaItem::timeText(Date now) const {
    if (isAllDay) return "All day";
    auto zone = platform::TimeZone::current();
    if (isNow(now)) return "Now, until " + platform::shortTimeText(end, zone);
    return platform::shortTimeText(start, zone) + " \u2013 " + platform::shortTimeText(end, zone);
}

std::string CalendarReminders::AgendaItem::address() const {
    if (!location || location->empty()) return "";
    std::string text = platform::trimmed(*location);
    // Text holding a link is no address, wherever in it the link stands.
    if (text.empty() || text.find("://") != std::string::npos) return "";
    std::string lower;
    // std::tolower is undefined for negative values, which the bytes of non-ASCII UTF-8 are where
    // char is signed.
    for (char c : text) lower += char(std::tolower(static_cast<unsigned char>(c)));
    // Compared at the start of the text and ahead of the map point test: "Room 4, Floor 2" is
    // refused despite its comma, and "Google Meet, online" even with a map point.
    for (std::string_view word : {"room", "conference", "online", "microsoft teams", "zoom", "google meet", "phone"})
        if (lower.rfind(word, 0) == 0) return "";
    // A map point lets a bare "Kitchen" through; without one the text needs a comma or a line
    // break.
    if (hasMapPoint) return text;
    return text.find_first_of(",\n\r") != std::string::npos ? text : "";
}

std::string CalendarReminders::AgendaItem::placeName() const {
    std::string a = address();
    // Without a separator the search gives npos, and substr then takes the whole address.
    return a.substr(0, a.find_first_of(",\n\r"));
}

// MARK: the model

CalendarReminders::CalendarReminders(platform::RunLoop& loop, platform::EventStore& store, Settings& settings)
    : loop_(loop), store_(store), settings_(settings) {
    status = store_.status();
    // life_ is the last member, so it is destroyed first. A callback that still comes after that
    // finds the weak pointer expired and does not touch the object.
    std::weak_ptr<int> life = life_;
    poll_ = loop_.repeating(
        20,
        [this, life] {
            if (!life.expired()) check();
        },
        5);
    storeChanged_ = store_.changed.subscribe([this, life] {
        if (!life.expired()) check();
    });
}

CalendarReminders::~CalendarReminders() {
    // Another instance may have been made live since, and it must stay so.
    if (live() == this) setLive(nullptr);
}

std::string CalendarReminders::keyTime(Date date) {
    // The shortest digits that read back as the same number, never in exponent form (1.8e9 is
    // "1800000000.0"); a whole second ends in ".0".
    char digits[400];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, date, std::chars_format::fixed);
    std::string number = error == std::errc() ? std::string(digits, end) : std::to_string(date);
    // Infinity and NaN print without a point too, and must not gain a ".0".
    if (std::isfinite(date) && number.find('.') == std::string::npos) number += ".0";
    return number;
}

std::string CalendarReminders::key(std::string_view identifier, Date start) {
    return std::string(identifier) + "|" + keyTime(start);
}

CalendarReminders::AgendaItem CalendarReminders::item(const platform::CalendarEvent& e) const {
    AgendaItem i;
    // The start is part of the id, so occurrences that share an identifier stay apart, and a moved
    // event counts as a new one.
    i.id = key(!e.identifier.empty() ? e.identifier : e.title.value_or(""), e.start);
    i.title = e.title && !e.title->empty() ? *e.title : "Event";
    i.start = e.start;
    i.end = e.end;
    i.isAllDay = e.isAllDay;
    i.color = e.color;
    i.joinURL = meetingLink(e);
    i.location = e.location;
    i.hasMapPoint = e.hasMapPoint;
    i.isBirthday = e.isBirthday;
    return i;
}

void CalendarReminders::check() {
    agendaCache_.reset();  // the store changed, or the poll looks again
    status = store_.status();
    // Needs the fresh status, and runs before the return below so that `upcoming` is also kept up,
    // or cleared, when alerts are off or access is gone.
    findUpcoming();
    if (status.get() != Access::fullAccess || !settings_.calendarReminders.get() || isDemo()) return;
    Date now = loop_.now();
    for (const auto& e : store_.events(now, now + 300)) {
        // The store also returns events that are already under way, since they overlap the window.
        if (e.isAllDay || e.start <= now || e.declinedByUser) continue;
        std::string k = key(!e.identifier.empty() ? e.identifier : e.title.value_or(""), e.start);
        // insert() reports false for a key seen before. An event 240 s ahead is found again 20 s
        // later with the same start, hence the same key, and is skipped. The key is stored even
        // when no handler is set.
        if (!reminded_.insert(k).second) continue;
        if (onReminder)
            onReminder(Reminder{e.title && !e.title->empty() ? *e.title : "Event", e.start, e.color, meetingLink(e),
                                e.identifier});
    }
}

void CalendarReminders::findUpcoming() {
    if (isDemo()) return;
    Date now = loop_.now();
    std::optional<AgendaItem> choice;
    if (settings_.liveExtras->contains(LiveExtra::event) && status.get() == Access::fullAccess) {
        // The agenda's first timed event within the window, asked of the window alone: a
        // crowded day would make each poll copy and sort all of it.
        const platform::CalendarEvent* first = nullptr;
        // The store leaves out an event that starts at the window's end, so the end is moved to
        // the next double above now + 900 to let in one exactly 900 s ahead. The vector must
        // outlive `first`, which points into it.
        const auto events = store_.events(now, std::nextafter(now + 900, HUGE_VAL));
        for (const auto& e : events) {
            if (e.isAllDay || !(e.start > now && e.start <= now + 900) || !(e.end > now) || e.declinedByUser) continue;
            // The same order as in agenda(): start, then title, and on a full tie the one the
            // store gave first.
            if (!first || e.start < first->start ||
                (e.start == first->start && e.title.value_or("") < first->title.value_or("")))
                first = &e;
        }
        if (first) choice = item(*first);
    }
    const auto& current = upcoming.get();
    // Equal id and start count as the same event, so repeated polls do not assign and do not wake
    // observers.
    bool same =
        (!choice && !current) || (choice && current && choice->id == current->id && choice->start == current->start);
    if (!same) upcoming = choice;
}

std::vector<CalendarReminders::AgendaItem> CalendarReminders::agenda(Date now) const {
    if (demoAgenda_) return *demoAgenda_;
    if (status.get() != Access::fullAccess) return {};
    // The midnight that ends tomorrow.
    Date end = startOfDay(now, 2);
    if (!(end > now)) return {};
    // What the store gave for the same end of tomorrow since the last look, less what has ended:
    // the moments tick asks every 5 s, and reading the store afresh each time is most of its work.
    if (!agendaCache_ || agendaCache_->end != end || agendaCache_->from > now) {
        std::vector<platform::CalendarEvent> events;
        for (auto& e : store_.events(now, end))
            if (e.end > now && !e.declinedByUser) events.push_back(std::move(e));
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
            if (a.start != b.start) return a.start < b.start;
            return a.title.value_or("") < b.title.value_or("");
        });
        std::vector<AgendaItem> items;
        items.reserve(events.size());
        for (const auto& e : events) items.push_back(item(e));
        agendaCache_ = AgendaCache{now, end, std::move(items)};
    }
    std::vector<AgendaItem> items;
    items.reserve(agendaCache_->items.size());
    // Filled at 10:00, the cache still holds an event that ended at 10:05; one asking at 10:06
    // must not see it.
    for (const auto& i : agendaCache_->items)
        if (i.end > now) items.push_back(i);
    return items;
}

std::vector<CalendarReminders::AgendaItem> CalendarReminders::started(Date after, Date before) const {
    // The negated comparison turns away empty and reversed intervals, and NaN as well.
    if (status.get() != Access::fullAccess || isDemo() || !(before > after)) return {};
    std::vector<platform::CalendarEvent> events;
    for (auto& e : store_.events(after, before))
        if (!e.isAllDay && e.start > after && e.start <= before && !e.declinedByUser) events.push_back(std::move(e));
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<AgendaItem> items;
    for (const auto& e : events) {
        AgendaItem i;
        // The identifier alone, without the title fallback of item(): for an event that has no
        // identifier the two ids differ.
        i.id = key(e.identifier, e.start);
        i.title = e.title && !e.title->empty() ? *e.title : "Event";
        i.start = e.start;
        i.end = e.end;
        i.color = e.color;
        i.joinURL = meetingLink(e);
        items.push_back(std::move(i));
    }
    return items;
}

void CalendarReminders::requestAccess() {
    if (status.get() != Access::notDetermined || isDemo()) return;
    // Linux grants calendars by their folders: there is no application to bring forward.
    std::weak_ptr<int> life = life_;
    store_.requestAccess([this, life](Access) {
        // The answer only posts to the loop, where the status is read afresh from the store.
        // `life` is tested inside the posted step because the object may die before it runs.
        loop_.post([this, life] {
            if (life.expired()) return;
            status = store_.status();
            check();
        });
    });
}

void CalendarReminders::requestAccessOrOpenSettings() {
    if (status.get() == Access::notDetermined)
        requestAccess();
    else
        store_.openAccessSettings();
}

void CalendarReminders::showDemo(std::vector<AgendaItem> items) {
    Date now = loop_.now();
    std::optional<AgendaItem> first;
    // The first in the order given, not the earliest: with B in two hours listed before A in one,
    // B is chosen. It is copied before the items are moved away.
    for (const auto& i : items)
        if (i.start > now) {
            first = i;
            break;
        }
    demoAgenda_ = std::move(items);
    status = Access::fullAccess;
    upcoming = first;
}

void CalendarReminders::openInCalendar(const Reminder& reminder) {
    if (reminder.eventID.empty()) return;
    // The live instance's own store goes first; the shared one serves when none is live.
    platform::EventStore& store = live() ? live()->store_ : platform::EventStore::shared();
    store.openEvent(reminder.eventID);
}

CalendarReminders* CalendarReminders::live() {
    return liveInstance();
}
void CalendarReminders::setLive(CalendarReminders* reminders) {
    liveInstance() = reminders;
}

}  // namespace pelko
