/*
 * Expands the events of a parsed calendar into the single occurrences that touch a span of time.
 * seriesOf() groups the VEVENTs by UID into a master and its moved instances, and expand() turns
 * each group into CalendarEvents. Within expand(), timing() gives start, zone and length,
 * describe() fills the fields that occurrences share, and moved instances are handled before the
 * master so that their original starts can be left out of the repeats. Starts are compared as
 * instants, after each value has been resolved in its own zone.
 */
#include "platform/linux/ics_events.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/linux/vdir.h"

namespace pelko::platform {

namespace {

// More instances than any real calendar needs before a window; a rule past it is cut off.
constexpr int kMaxInstances = 20'000;

std::string upper(std::string_view text) {
    std::string out;
    for (char c : text) out += char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A coarse range check that keeps null and damaged values away from the zone conversions. It does
// not compare the day with the month's length.
bool validTime(const icaltimetype& t) {
    return !icaltime_is_null_time(t) && t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= 31;
}

// The span includes from and excludes to. The second arm admits events without length: for a span
// of 100 to 200, an event at 100–100 is in, 50–100 is out and 200–200 is out.
bool overlaps(Date start, Date end, Date from, Date to) {
    return start < to && (end > from || (end <= start && start >= from));
}

// Category text matches anywhere in the value, while an X- property matches by part of its name or
// by its whole value. Both are compared in upper case, so a category "Birthday party" counts but
// an X- value of that text alone does not.
bool isBirthday(icalcomponent* event) {
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_CATEGORIES_PROPERTY)) {
        const char* value = icalproperty_get_categories(p);
        if (value && upper(value).find("BIRTHDAY") != std::string::npos) return true;
    }
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(p);
        const char* value = icalproperty_get_value_as_string(p);
        std::string n = upper(name ? name : ""), v = upper(value ? value : "");
        if (n.find("BIRTHDAY") != std::string::npos || n.find("BDAY") != std::string::npos || v == "BIRTHDAY" ||
            v == "BDAY")
            return true;
    }
    return false;
}

// What every occurrence of the component shares.
CalendarEvent describe(icalcomponent* event, const IcsEventContext& context) {
    // Start, end and isAllDay are left for expand() to set, since they depend on the occurrence or
    // its timing.
    CalendarEvent e;
    if (auto uid = icsText(event, ICAL_UID_PROPERTY)) e.identifier = *uid;
    e.title = icsText(event, ICAL_SUMMARY_PROPERTY);
    e.url = icsText(event, ICAL_URL_PROPERTY);
    e.location = icsText(event, ICAL_LOCATION_PROPERTY);
    e.notes = icsText(event, ICAL_DESCRIPTION_PROPERTY);
    e.hasMapPoint = icalcomponent_get_first_property(event, ICAL_GEO_PROPERTY) != nullptr;
    // The calendar's colour stands unless the event has a COLOR that parses.
    e.color = context.calendarColor;
    if (auto colour = icsText(event, ICAL_COLOR_PROPERTY))
        if (auto parsed = parseColor(*colour)) e.color = *parsed;
    e.isBirthday = isBirthday(event);
    e.declinedByUser = icsDeclinedBy(event, context.userAddresses);
    return e;
}

// The start, zone and length of one VEVENT; none without a usable DTSTART.
struct Timing {
    // allDay decides which length counts: days for dates, seconds otherwise. Days are kept as a
    // count because a local day may last 23 or 25 hours when clocks change.
    icaltimetype start;
    IcsZone zone;
    bool allDay = false;
    double seconds = 0;  // timed events
    int days = 1;        // all-day events
};

// DTEND takes precedence over DURATION, even when the DTEND value is unusable. With no usable
// length, a timed event lasts 0 seconds and an all-day event 1 day.
std::optional<Timing> timing(icalcomponent* event, const IcsDocument& document, const IcsEventContext& context) {
    icalproperty* dtstart = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!dtstart) return std::nullopt;
    Timing t{icalproperty_get_dtstart(dtstart), {}, false, 0, 1};
    if (!validTime(t.start)) return std::nullopt;
    t.zone = IcsZone::of(dtstart, document, t.start);
    t.allDay = t.start.is_date;
    Date begins = t.zone.moment(t.start, context.local);
    if (icalproperty* dtend = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        icaltimetype end = icalproperty_get_dtend(dtend);
        if (validTime(end)) {
            if (t.allDay) {
                // Whole days, counted on the calendar (years of 366 days included).
                Date a = TimeZone::utc().date(t.start.year, t.start.month, t.start.day, 12, 0);
                Date b = TimeZone::utc().date(end.year, end.month, end.day, 12, 0);
                // DTEND is the first day after the event. From 28 February to 1 March 2024 the
                // difference is 2 days, and adding 0.5 before truncation absorbs rounding error.
                // Equal or reversed dates give 1.
                t.days = std::max(1, int((b - a) / 86400 + 0.5));
            } else {
                // The end is resolved with its own TZID, which may differ from the start's, as for
                // a flight. An end before the start becomes length 0.
                t.seconds = std::max(0.0, IcsZone::of(dtend, document, end).moment(end, context.local) - begins);
            }
        }
    } else if (icalproperty* duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        icaldurationtype d = icalproperty_get_duration(duration);
        // A negative duration is ignored and the default length stays.
        if (!d.is_neg) {
            if (t.allDay)
                t.days = std::max(1, int(d.weeks * 7 + d.days));
            else
                t.seconds = double(icaldurationtype_as_int(d));
        }
    }
    return t;
}

Date endOf(const Timing& t, const icaltimetype& wall, Date start, const TimeZone& local) {
    if (!t.allDay) return start + t.seconds;
    // Adding days on the calendar keeps the end at local midnight across a clock change, where
    // adding 86400 seconds per day would miss it. The day may exceed the month's length, such as
    // 31 + 1 = 32, so this relies on TimeZone::date carrying it into the next month.
    return local.date(wall.year, wall.month, wall.day + t.days, 0, 0);
}

// The VEVENTs that share one UID. The pointers belong to the document; master stays null when only
// moved instances are present.
struct Series {
    icalcomponent* master = nullptr;
    std::vector<icalcomponent*> moved;
};

// A time-valued property read in its own zone (RDATE, EXDATE, RECURRENCE-ID).
Date momentOf(icalproperty* p, const icaltimetype& value, const IcsDocument& document, const IcsEventContext& context) {
    return IcsZone::of(p, document, value).moment(value, context.local);
}

// Appends one series' occurrences to out. The size on entry marks where they begin, so the final
// sort leaves earlier series untouched.
void expand(const Series& series, const IcsDocument& document, Date from, Date to, const IcsEventContext& context,
            std::vector<CalendarEvent>& out) {
    size_t first = out.size();
    std::set<Date> replaced;
    for (icalcomponent* moved : series.moved) {
        icalproperty* rid = icalcomponent_get_first_property(moved, ICAL_RECURRENCEID_PROPERTY);
        icaltimetype original = icalproperty_get_recurrenceid(rid);
        // The original start is recorded before the moved instance's own timing and overlap are
        // checked. An instance moved out of the span must still suppress the repeat it replaces,
        // or the event would appear at its old time.
        if (validTime(original)) replaced.insert(momentOf(rid, original, document, context));
        auto t = timing(moved, document, context);
        if (!t) continue;
        Date start = t->zone.moment(t->start, context.local);
        Date end = endOf(*t, t->start, start, context.local);
        if (!overlaps(start, end, from, to)) continue;
        CalendarEvent e = describe(moved, context);
        e.start = start;
        e.end = end;
        e.isAllDay = t->allDay;
        out.push_back(std::move(e));
    }

    if (icalcomponent* master = series.master) {
        auto t = timing(master, document, context);
        if (t) {
            CalendarEvent base = describe(master, context);
            base.isAllDay = t->allDay;
            // Moved instances and EXDATEs block a repeat in the same way, so they share one set.
            std::set<Date> excluded = replaced;
            for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
                 p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
                icaltimetype x = icalproperty_get_exdate(p);
                if (validTime(x)) excluded.insert(momentOf(p, x, document, context));
            }
            std::set<Date> seen;
            auto offer = [&](const icaltimetype& wall, Date start) {
                // Matching is by exact instant. The seen set also drops duplicates, as when a rule
                // yields DTSTART again or an RDATE repeats a rule's instance.
                if (excluded.contains(start) || !seen.insert(start).second) return;
                Date end = endOf(*t, wall, start, context.local);
                if (!overlaps(start, end, from, to)) return;
                CalendarEvent e = base;
                e.start = start;
                e.end = end;
                out.push_back(std::move(e));
            };

            Date firstStart = t->zone.moment(t->start, context.local);
            // DTSTART is an occurrence even when no rule generates it.
            offer(t->start, firstStart);
            for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); p;
                 p = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
                icalrecurrencetype rule = icalproperty_get_rrule(p);
                if (rule.freq == ICAL_NO_RECURRENCE) continue;
                icaltimetype wallStart = t->start;
                wallStart.zone = nullptr;  // repeat on the wall clock of the event's own zone
                icalrecur_iterator* it = icalrecur_iterator_new(rule, wallStart);
                if (!it) continue;
                // A rule without a count may start late: skip to a day before anything that could
                // reach the span, so an old daily or hourly rule costs no more than a new one.
                double reach = t->allDay ? t->days * 86'400.0 + 2 * 86'400 : t->seconds + 86'400;
                // (Sub-daily rules with an interval would lose their step there, so they walk.)
                bool keepsStep = rule.interval <= 1 || rule.freq >= ICAL_DAILY_RECURRENCE;
                // A COUNT includes instances before the span, so such a rule must be walked from
                // its start. For a one-hour event, reach is 3600 + 86400 seconds, so the walk
                // begins 25 hours before the span; a three-day all-day event gets 5 days. The last
                // condition keeps the skip from landing before the first start.
                if (rule.count == 0 && keepsStep && from - reach > firstStart + 86'400) {
                    icaltimetype skip = t->zone.wall(from - reach, context.local);
                    // wall() returns a timed reading, so a date rule needs the flag restored and
                    // the clock cleared.
                    skip.is_date = t->start.is_date;
                    if (t->start.is_date) skip.hour = skip.minute = skip.second = 0;
                    icalrecur_iterator_set_start(it, skip);
                }
                for (int n = 0; n < kMaxInstances; ++n) {
                    icaltimetype wall = icalrecur_iterator_next(it);
                    // A null time means that the rule is exhausted.
                    if (icaltime_is_null_time(wall) || !validTime(wall)) break;
                    wall.is_date = t->start.is_date;
                    // Each wall reading is converted separately, so a 09:00 event in Berlin stays
                    // at 09:00: 08:00 UTC in winter, 07:00 in summer.
                    Date start = t->zone.moment(wall, context.local);
                    // Instances come in ascending order, so none after this one can reach the
                    // span. This is also what ends a rule without COUNT or UNTIL.
                    if (start >= to) break;
                    offer(wall, start);
                }
                // Each way out of the instance loop is a break, so the iterator is freed here
                // once.
                icalrecur_iterator_free(it);
            }
            for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); p;
                 p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
                icaldatetimeperiodtype value = icalproperty_get_rdate(p);
                // An RDATE holds either a time or a period; for a period, the time is null and its
                // start is used.
                icaltimetype wall = icaltime_is_null_time(value.time) ? value.period.start : value.time;
                if (!validTime(wall)) continue;
                offer(wall, momentOf(p, wall, document, context));
            }
        }
    }
    // The sort is needed because moved instances, rules and RDATEs were appended in turn. Being
    // stable, it keeps a moved instance ahead of a repeat with the same start.
    std::stable_sort(out.begin() + long(first), out.end(),
                     [](const CalendarEvent& a, const CalendarEvent& b) { return a.start < b.start; });
}

// The vector keeps file order, while the map only finds a UID's position. It stores indexes
// because growing the vector would invalidate pointers.
std::vector<std::pair<std::string, Series>> seriesOf(const IcsDocument& document) {
    std::vector<std::pair<std::string, Series>> all;
    std::map<std::string, size_t> byUID;
    for (icalcomponent* event : document.components(ICAL_VEVENT_COMPONENT)) {
        std::string uid = icsText(event, ICAL_UID_PROPERTY).value_or("");
        bool moved = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        size_t index;
        // Events without a UID cannot be matched, so each becomes a series of its own.
        auto found = uid.empty() ? byUID.end() : byUID.find(uid);
        if (found != byUID.end()) {
            index = found->second;
        } else {
            index = all.size();
            all.push_back({uid, {}});
            if (!uid.empty()) byUID[uid] = index;
        }
        Series& s = all[index].second;
        if (moved)
            s.moved.push_back(event);
        else if (!s.master)
            s.master = event;
    }
    return all;
}

}  // namespace

std::vector<CalendarEvent> icsEventOccurrences(const IcsDocument& document, Date from, Date to,
                                               const IcsEventContext& context) {
    std::vector<CalendarEvent> out;
    for (const auto& [uid, series] : seriesOf(document)) expand(series, document, from, to, context, out);
    return out;
}

std::vector<std::string> icsEventIdentifiers(const IcsDocument& document) {
    std::vector<std::string> ids;
    // Grouping first means that a UID is listed once, even when moved instances share it.
    for (const auto& [uid, series] : seriesOf(document))
        if (!uid.empty()) ids.push_back(uid);
    return ids;
}

std::vector<std::string> userCalendarAddresses() {
    std::vector<std::string> out;
    const char* list = std::getenv("PELKO_CALENDAR_ADDRESSES");
    if (!list) return out;
    std::string current;
    // The terminating NUL is handled as a separator, which stores the last address before the loop
    // ends. In "a, b" the space after the comma finds current empty, so no blank entry is added.
    for (const char* p = list;; ++p) {
        if (*p == 0 || *p == ',' || std::isspace(static_cast<unsigned char>(*p))) {
            if (!current.empty()) out.push_back(icsAddress(current));
            current.clear();
            if (*p == 0) break;
        } else {
            current += *p;
        }
    }
    return out;
}

}  // namespace pelko::platform
