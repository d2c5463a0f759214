// One of Music's AirPlay devices, as the now-playing model keeps them and the outputs menu
// lists them.
#pragma once

#include <string>

namespace pelko {

struct AirPlayDevice {
    std::string name;  // as Music gives it
    std::string kind;  // Music's kind of the device, as text ("computer", "AirPlay device", ...)
    bool selected = false;
    bool operator==(const AirPlayDevice&) const = default;
};

}  // namespace pelko
