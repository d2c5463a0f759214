/*
 * Reads property text and attendance from libical components, reducing calendar addresses to one
 * comparable form. icsDeclinedBy() normalises each attendee with icsAddress(), so the list it is
 * given must have gone through the same function.
 */
#include "platform/linux/ics_text.h"

#include <algorithm>
#include <cctype>

namespace pelko::platform {

std::optional<std::string> icsText(icalcomponent* component, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(component, kind);
    if (!p) return std::nullopt;
    icalvalue* v = icalproperty_get_value(p);
    const char* text = nullptr;
    // The text getter returns unescaped text; the generic string form used as the last resort
    // keeps iCalendar escapes such as a backslash before a comma.
    if (v && icalvalue_isa(v) == ICAL_TEXT_VALUE)
        text = icalvalue_get_text(v);
    else if (v && icalvalue_isa(v) == ICAL_URI_VALUE)
        text = icalvalue_get_uri(v);
    else
        text = icalproperty_get_value_as_string(p);
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

std::string icsAddress(std::string_view value) {
    std::string out;
    for (char c : value) out += char(std::tolower(static_cast<unsigned char>(c)));
    // Lower-casing comes first, so "MAILTO:" is recognised too.
    if (out.rfind("mailto:", 0) == 0) out.erase(0, 7);
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    out.erase(out.begin(), std::find_if(out.begin(), out.end(), notSpace));
    out.erase(std::find_if(out.rbegin(), out.rend(), notSpace).base(), out.end());
    return out;
}

bool icsDeclinedBy(icalcomponent* event, const std::vector<std::string>& addresses) {
    if (addresses.empty()) return false;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        const char* who = icalproperty_get_attendee(p);
        if (!who || std::find(addresses.begin(), addresses.end(), icsAddress(who)) == addresses.end()) continue;
        icalparameter* status = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER);
        // The first attendee that matches decides the answer. Without a PARTSTAT, the user has not
        // declined.
        return status && icalparameter_get_partstat(status) == ICAL_PARTSTAT_DECLINED;
    }
    return false;
}

}  // namespace pelko::platform
