// Forecast replies: any bytes either give no forecast or one that keeps its promises (at most
// six hours, all after the hour before now, the current temperature between the low and the
// high), read the same through the decoded steps as in one go; the dates and temperature texts
// of its members never fail on anything.
#include <cmath>
#include <cstdlib>

#include "addons/weather.h"
#include "fuzz/fuzz_input.h"

using namespace pelko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    // The first bytes choose when the reply is read: around its steps' days, or anywhere.
    Date now =
        input.flag() ? 1'797'420'000.0 + double(input.number(0, 40 * 86400)) - 86400 : double(input.raw<int32_t>());
    std::string_view body = input.rest();

    auto steps = Weather::decode(body);
    auto f = Weather::parse(body, now);
    if (steps.has_value() != (f.has_value() || (steps && !Weather::forecast(*steps, now)))) std::abort();
    if (!f) {
        (void)Weather::httpDate(body);
        (void)Weather::internetDate(body);
        return 0;
    }
    if (Weather::forecast(*steps, now) != f) std::abort();
    if (f->hours.size() > 6 || !(f->low <= f->celsius && f->celsius <= f->high)) std::abort();
    for (const auto& hour : f->hours) {
        if (!(hour.date > now - 3600) || !std::isfinite(hour.celsius)) std::abort();
        (void)Weather::temperature(hour.celsius);
    }
    (void)Weather::temperature(f->celsius, Weather::TemperatureUnit::fahrenheit);
    (void)Weather::rain(*f, now);
    return 0;
}
