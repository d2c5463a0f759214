// Connected headphones and their batteries. Owned by the notch view model, which flashes
// the headphones activity on every connection it announces.
// FIXME: BlueZ and the sound-output watch come with the monitors issue.
#pragma once

#include <optional>
#include <string>

#include "platform/published.h"

namespace pelko {

class AirPodsMonitor : public ObservableObject {
public:
    struct Headphones {
        std::string name;
        std::string symbol;  // "airpodsmax", "airpodspro", "airpods", "beats.headphones" or "headphones"
        std::optional<int> single, left, right, caseLevel;
        bool operator==(const Headphones&) const = default;
    };

    Published<int> connectCount{this, 0};
    Published<std::optional<Headphones>> current{this};

    void start() {}
};

}  // namespace pelko
