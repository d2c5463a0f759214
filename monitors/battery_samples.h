// Two machines' battery registry dictionaries, as the battery detail reads them: a new one,
// running on battery, and an older, worn one charging; the tests and the self-test read them.
#pragma once

#include <cstdint>

#include "platform/property_value.h"

namespace pelko::battery_samples {

inline platform::PropertyDictionary newMachine() {
    using platform::PropertyDictionary;
    return {
        {"CycleCount", 35},
        {"DesignCycleCount9C", 1000},
        {"AppleRawBatteryVoltage", 13297},
        {"CurrentCapacity", 100},
        {"MaxCapacity", 100},
        // The registry's unsigned 64-bit image of −1500 holds the same bits.
        {"InstantAmperage", int64_t(uint64_t(0) - 1500)},
        {"ExternalConnected", false},
        {"TimeRemaining", 65535},
        {"BatteryData",
         PropertyDictionary{
             {"AppleRawMaxCapacity", 4499}, {"AppleRawCurrentCapacity", 4000}, {"DesignCapacity", 4629}}},
        {"PowerTelemetryData", PropertyDictionary{{"SystemLoad", 16825}}},
    };
}

inline platform::PropertyDictionary olderMachine() {
    using platform::PropertyDictionary;
    return {
        {"CycleCount", 412},
        {"Voltage", 12000},
        {"Amperage", 2000},
        {"MaxCapacity", 5100},
        {"CurrentCapacity", 2550},
        {"DesignCapacity", 6669},
        {"Temperature", 3045},
        {"ManufactureDate", 20654},
        {"ExternalConnected", true},
        {"TimeRemaining", 95},
        {"AdapterDetails", PropertyDictionary{{"Watts", 61}, {"Name", "61W USB-C"}}},
    };
}

}  // namespace pelko::battery_samples
