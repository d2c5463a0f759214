// The battery temperature from the system management controller, for a battery registry that
// gives none: keys "TB0T", "TB1T" and "TB2T" are asked in turn, and the first plausible answer
// (1 to 90 degrees) counts. On Linux the controller is never reachable (platform/
// system_management_controller.h), so the temperature is the power supply's alone.
#pragma once

#include <optional>
#include <vector>

#include "platform/system_management_controller.h"

namespace pelko {

struct SMC {
    using Message = platform::SMCMessage;

    static std::optional<double> batteryTemperature();
    // Two bytes: a signed big-endian fixed-point value with 8 fraction bits; four: a float in
    // the host's byte order; any other length: none.
    static std::optional<double> celsius(const std::vector<uint8_t>& bytes);
};

}  // namespace pelko
