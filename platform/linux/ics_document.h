// One iCalendar file read with libical, and the readings that calendar items share: times in
// their zones (TZID from the system's zone database, else the file's own VTIMEZONE, else
// floating), attendees and text properties. Damaged lines are dropped by the parser; the rest
// of the file is read.
#pragma once

#include <libical/ical.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/linux/ics_text.h"
#include "platform/time_zone.h"

namespace pelko::platform {

class IcsDocument {
public:
    // None when the text holds no calendar component at all.
    static std::optional<IcsDocument> parse(std::string_view text);

    // The components of a kind (ICAL_VEVENT_COMPONENT, ICAL_VTODO_COMPONENT) in file order.
    std::vector<icalcomponent*> components(icalcomponent_kind kind) const;
    icalcomponent* root() const { return root_.get(); }

private:
    struct Free {
        void operator()(icalcomponent* c) const { icalcomponent_free(c); }
    };
    explicit IcsDocument(icalcomponent* root) : root_(root, Free{}) {}
    std::shared_ptr<icalcomponent> root_;
};

// How a time of the file is placed on the time line.
class IcsZone {
public:
    enum class Kind { floating, utc, system, file };
    // The zone of a time property: its TZID parameter, resolved against the system's zones
    // (also "/vendor/…/Europe/Berlin" forms), then the file's VTIMEZONE; an unknown zone is floating.
    static IcsZone of(icalproperty* property, const IcsDocument& document, const icaltimetype& value);

    Kind kind() const { return kind_; }
    // The moment of a wall-clock reading in this zone; floating and date values use `local`.
    Date moment(const icaltimetype& wall, const TimeZone& local) const;
    // The wall-clock reading of a moment in this zone.
    icaltimetype wall(Date moment, const TimeZone& local) const;

private:
    Kind kind_ = Kind::floating;
    std::optional<TimeZone> system_;
    icaltimezone* file_ = nullptr;  // owned by the document
};

}  // namespace pelko::platform
