// The calendar item reader: any bytes either parse or not, and the events of what parses
// expand over a two-day span to occurrences inside it, with identifiers, without hanging on
// endless or enormous repeat rules. A calendar's "color" file goes through the colour reader.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/linux/ics_document.h"
#include "platform/linux/ics_events.h"
#include "platform/linux/vdir.h"
#include "platform/time_zone.h"

using namespace pelko;
using namespace pelko::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    static const char* zones[] = {"UTC", "Europe/London", "America/New_York", "Pacific/Chatham", "Asia/Kolkata"};
    auto local = *TimeZone::named(zones[input.number(0, 4)]);
    // Around the fixtures' days, or anywhere from 1900 to 2100.
    Date from = input.flag() ? 1'774'828'800 + input.number(0, 400) * 86'400.0
                             : -2'208'988'800.0 + input.number(0, 73'000) * 86'400.0;
    auto colour = parseColor(input.text(16));
    std::string text(input.rest());

    auto document = IcsDocument::parse(text);
    if (!document) return 0;
    IcsEventContext context{local, colour.value_or(Color{}), {"me@example.com"}};
    for (const auto& e : icsEventOccurrences(*document, from, from + 2 * 86'400, context)) {
        bool inside = e.start < from + 2 * 86'400 && (e.end > from || (e.end <= e.start && e.start >= from));
        if (!inside) std::abort();
    }
    (void)icsEventIdentifiers(*document);
    return 0;
}
