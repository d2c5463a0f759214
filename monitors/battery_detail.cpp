/*
 * Turns a battery registry dictionary into a BatteryDetail, judging fields one by one so that an
 * unusable value leaves its own field empty. The helpers at the top find a number under several
 * possible keys and dictionaries; the constructor then applies ranges and units. Power flow also
 * needs a usable voltage, and charger facts need external power. A live reading goes through
 * read(), which fetches the dictionary, builds the detail and turns to the SMC if no temperature
 * came out.
 */
#include "monitors/battery_detail.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "monitors/smc.h"
#include "platform/battery_registry.h"
#include "platform/run_loop.h"
#include "platform/time_zone.h"

namespace pelko {

namespace {

using platform::PropertyDictionary;
using platform::PropertyValue;
using Keys = std::initializer_list<const char*>;
using Sources = std::initializer_list<const PropertyDictionary*>;

// A missing key or a value of another type gives the shared empty dictionary, so callers can
// search the result without a check. Otherwise the reference points into `top` and lives no longer
// than it.
const PropertyDictionary& dictionary(const PropertyDictionary& top, const char* key) {
    static const PropertyDictionary empty;
    auto it = top.find(key);
    if (it == top.end()) return empty;
    auto* d = it->second.get<PropertyDictionary>();
    return d ? *d : empty;
}

// A number as a signed 64-bit integer; a real is cut towards zero. Anything else is no number.
std::optional<int64_t> integer(const PropertyValue& v) {
    if (auto* i = v.get<int64_t>()) return *i;
    // The bound stays under the int64_t maximum, about 9.22e18, because converting a larger double
    // is undefined.
    if (auto* d = v.get<double>())
        if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return int64_t(*d);
    return std::nullopt;
}

// Key order outranks source order: an earlier key in the last source beats a later key in the
// first. A value that is no number does not end the search.
std::optional<int64_t> lookup(Keys keys, Sources sources) {
    for (const char* key : keys)
        for (const auto* source : sources)
            if (auto it = source->find(key); it != source->end())
                if (auto n = integer(it->second)) return n;
    return std::nullopt;
}

// As lookup, but a value of 200 or less (a percentage, not a capacity) passes over that key.
std::optional<int64_t> capacity(Keys keys, Sources sources) {
    // Keys are looked up singly so that a rejected value leads on to the next key: 100 under the
    // first and 3900 under the third gives 3900.
    for (const char* key : keys) {
        if (auto n = lookup({key}, sources)) {
            if (*n > 200) return n;
        }
    }
    return std::nullopt;
}

std::optional<int> small(std::optional<int64_t> v) {
    if (!v || *v > INT32_MAX || *v < INT32_MIN) return std::nullopt;
    return int(*v);
}

std::string trimmed(const std::string& s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

}  // namespace

BatteryDetail::BatteryDetail(const PropertyDictionary& top) : BatteryDetail(top, platform::RunLoop::main().now()) {}

BatteryDetail::BatteryDetail(const PropertyDictionary& top, Date reference) {
    const auto& data = dictionary(top, "BatteryData");
    const auto& adapter = dictionary(top, "AdapterDetails");
    const auto& telemetry = dictionary(top, "PowerTelemetryData");
    const Sources both{&top, &data};

    full = small(capacity({"AppleRawMaxCapacity", "FullChargeCapacity", "MaxCapacity"}, both));
    now = small(capacity({"AppleRawCurrentCapacity", "RemainingCapacity", "CurrentCapacity"}, both));
    design = small(capacity({"DesignCapacity"}, both));
    cycles = small(lookup({"CycleCount"}, both));
    if (auto rated = small(lookup({"DesignCycleCount9C"}, both)); rated && *rated > 0) ratedCycles = rated;

    if (auto v = lookup({"AppleRawBatteryVoltage", "Voltage"}, both); v && *v > 0) {
        // Millivolts times milliamperes are microwatts: 13297 × -1500 / 1,000,000 is -19.9455 W,
        // negative while discharging.
        volts = double(*v) / 1000;
        if (auto a = lookup({"InstantAmperage", "Amperage"}, {&top}); a && *a >= -29999 && *a <= 29999)
            flow = double(*v) * double(*a) / 1'000'000;
    }
    if (auto s = lookup({"SystemLoad"}, {&telemetry}); s && *s >= 1 && *s <= 400'000) load = double(*s) / 1000;
    // Hundredths of a degree, so 3045 is 30.45. Zero counts as no reading, which lets read() ask
    // the SMC.
    if (auto t = lookup({"Temperature"}, both); t && *t != 0 && *t >= -2000 && *t <= 9000) celsius = double(*t) / 100;

    if (auto e = top.find("ExternalConnected"); e != top.end() && e->second.get<bool>() && *e->second.get<bool>()) {
        if (auto w = small(lookup({"Watts"}, {&adapter})); w && *w > 0) chargerWatts = w;
        if (auto n = adapter.find("Name"); n != adapter.end())
            if (auto* name = n->second.get<std::string>()) charger = trimmed(*name);
    }
    if (auto m = lookup({"TimeRemaining"}, {&top}); m && *m >= 1 && *m <= 5999) minutesLeft = int(*m);

    if (auto d = lookup({"ManufactureDate"}, both); d && *d >= 1 && *d <= 65535) {
        // The date is packed as years since 1980 from bit 9, month in bits 5 to 8 and day in the
        // low five: 20654 gives 40, 5 and 14, so 14 May 2020.
        int year = int(*d >> 9) + 1980, month = int(*d >> 5) & 15, day = int(*d & 31);
        if (year > 2011 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
            Date date = platform::TimeZone::current().date(year, month, day, 0, 0);
            if (date < reference) made = date;
        }
    }
}

std::optional<double> BatteryDetail::health() const {
    if (!full || !design || *design <= 0) return std::nullopt;
    return std::min(double(*full) / double(*design), 1.0);
}

std::optional<BatteryDetail> BatteryDetail::read() {
    auto properties = platform::BatteryRegistry::shared().copyBatteryProperties();
    if (!properties) return std::nullopt;
    // Only an explicit false means no battery; a missing key does not.
    if (auto installed = properties->find("BatteryInstalled"); installed != properties->end())
        if (auto* b = installed->second.get<bool>(); b && !*b) return std::nullopt;
    BatteryDetail detail(*properties);
    if (!detail.celsius) detail.celsius = SMC::batteryTemperature();
    return detail;
}

}  // namespace pelko
