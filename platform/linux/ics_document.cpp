/*
 * Turns iCalendar text into a component tree and decides where each time value in it falls on the
 * time line. A document is parsed first, components() then hands out pointers into its tree, and
 * IcsZone::of picks a zone for one time property. With that zone, moment() goes from a wall-clock
 * reading to an instant and wall() goes back. The component pointers and a zone taken from the
 * file are borrowed from the tree, so a copy of the document must outlive them.
 */
#include "platform/linux/ics_document.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace pelko::platform {

namespace {

// Climbs from a property to the nearest enclosing calendar, or returns null for a null or detached
// property. When a text holds several calendars, this keeps a TZID lookup inside the calendar that
// uses it.
icalcomponent* calendarOf(icalproperty* property) {
    for (icalcomponent* c = property ? icalproperty_get_parent(property) : nullptr; c; c = icalcomponent_get_parent(c))
        if (icalcomponent_isa(c) == ICAL_VCALENDAR_COMPONENT) return c;
    return nullptr;
}

// "/mozilla.org/20050126_1/Europe/Berlin" and the like: the system zone named by the last parts.
std::optional<TimeZone> systemZone(const std::string& tzid) {
    if (auto zone = TimeZone::named(tzid)) return zone;
    std::vector<std::string> parts = TimeZone::identifierParts(tzid);
    // The longest tail is tried first, so a three-part zone name is found before its shorter
    // endings. For the example above the tries end with "Europe/Berlin" and then "Berlin". With no
    // parts, take starts at 0 and the loop is skipped.
    for (size_t take = std::min<size_t>(3, parts.size()); take >= 1; --take) {
        std::string name;
        for (size_t i = parts.size() - take; i < parts.size(); ++i) name += (name.empty() ? "" : "/") + parts[i];
        if (name == tzid) continue;
        if (auto zone = TimeZone::named(name)) return zone;
    }
    return std::nullopt;
}

}  // namespace

std::optional<IcsDocument> IcsDocument::parse(std::string_view text) {
    static std::once_flag quiet;
    // The libical switch is process-wide, so it is set once, before the first parse; otherwise a
    // malformed file could abort the program.
    std::call_once(quiet, [] { icalerror_set_errors_are_fatal(0); });
    // A string_view need not end in a NUL, which the C parser requires.
    std::string copy(text);
    // The parser stops at a NUL; nothing after one is a calendar.
    icalcomponent* root = icalparser_parse_string(copy.c_str());
    if (!root) return std::nullopt;
    return IcsDocument(root);
}

std::vector<icalcomponent*> IcsDocument::components(icalcomponent_kind kind) const {
    std::vector<icalcomponent*> out;
    icalcomponent* root = root_.get();
    if (icalcomponent_isa(root) == kind) {
        out.push_back(root);
        return out;
    }
    // Several calendars in one text come back under a wrapper root, so the search goes one
    // calendar deeper. For a single calendar, the wanted components are direct children of the
    // root.
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        if (icalcomponent_isa(c) == kind) {
            out.push_back(c);
        } else if (icalcomponent_isa(c) == ICAL_VCALENDAR_COMPONENT) {
            for (icalcomponent* inner = icalcomponent_get_first_component(c, kind); inner;
                 inner = icalcomponent_get_next_component(c, kind))
                out.push_back(inner);
        }
    }
    return out;
}

IcsZone IcsZone::of(icalproperty* property, const IcsDocument&, const icaltimetype& value) {
    IcsZone zone;
    // A date has no zone of its own; staying floating makes moment() use midnight in the user's
    // zone.
    if (value.is_date) return zone;
    if (icaltime_is_utc(value)) {
        zone.kind_ = Kind::utc;
        return zone;
    }
    icalparameter* parameter = property ? icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER) : nullptr;
    const char* tzid = parameter ? icalparameter_get_tzid(parameter) : nullptr;
    if (!tzid || !*tzid) return zone;
    if (auto system = systemZone(tzid)) {
        zone.kind_ = Kind::system;
        zone.system_ = system;
        return zone;
    }
    if (icalcomponent* calendar = calendarOf(property)) {
        if (icaltimezone* own = icalcomponent_get_timezone(calendar, tzid)) {
            zone.kind_ = Kind::file;
            zone.file_ = own;
        }
    }
    return zone;
}

Date IcsZone::moment(const icaltimetype& wall, const TimeZone& local) const {
    int hour = wall.is_date ? 0 : wall.hour, minute = wall.is_date ? 0 : wall.minute,
        second = wall.is_date ? 0 : wall.second;
    switch (kind_) {
        case Kind::utc:
            return TimeZone::utc().date(wall.year, wall.month, wall.day, hour, minute, second);
        case Kind::system:
            return system_->date(wall.year, wall.month, wall.day, hour, minute, second);
        case Kind::file: {
            icaltimetype t = wall;
            // The zone is passed as an argument, so the copy carries none.
            t.zone = nullptr;
            return Date(icaltime_as_timet_with_zone(t, file_));
        }
        case Kind::floating:
            break;
    }
    return local.date(wall.year, wall.month, wall.day, hour, minute, second);
}

icaltimetype IcsZone::wall(Date moment, const TimeZone& local) const {
    if (kind_ == Kind::file) {
        icaltimetype t = icaltime_from_timet_with_zone(time_t(moment), 0, file_);
        // Both branches return a reading with no zone attached and is_date unset; a caller working
        // with dates must set that flag itself.
        t.zone = nullptr;
        return t;
    }
    CivilTime c = kind_ == Kind::utc      ? TimeZone::utc().civil(moment)
                  : kind_ == Kind::system ? system_->civil(moment)
                                          : local.civil(moment);
    icaltimetype t = icaltime_null_time();
    t.year = c.year, t.month = c.month, t.day = c.day;
    t.hour = c.hour, t.minute = c.minute, t.second = int(c.second);
    return t;
}

}  // namespace pelko::platform
