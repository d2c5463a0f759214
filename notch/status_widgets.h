// The small status pictures of the notch: the headphones activity, the battery ring with its
// number, the battery-shaped gauge of the computer's own battery, and the level bar (volume,
// brightness, progress). They take plain values from their caller and read no model.
#pragma once

#include <optional>
#include <string>

#include "platform/published.h"
#include "platform/ui/view.h"

namespace pelko {

// What the headphones activity shows of the connected headphones (the monitor fills it).
struct HeadphonesState {
    std::string symbol;                     // a name of the platform's symbol set
    std::optional<int> single, left, right;  // whole percent, absent when not reported
    bool operator==(const HeadphonesState&) const = default;
};

// Whether the activity's entrance has been triggered; flipped once after it comes on screen,
// and a new activity starts with a new flag.
class AppearFlag : public ObservableObject {
public:
    Published<bool> shown{this, false};
};

// The level the ring shows: a one-piece headset's, else the lower bud's; none at all: no ring.
std::optional<int> shownLevel(const HeadphonesState& headphones);

// The caller keeps the flag (a new one each time the activity comes on screen); the view
// flips it once it is shown and follows it. Given a flag it may not change, the view only reads it.
ui::View AirPodsActivity(const HeadphonesState& headphones, double notchWidth, double wing, AppearFlag& appear);
ui::View AirPodsActivity(const HeadphonesState& headphones, double notchWidth, double wing, const AppearFlag& appear);
ui::View BatteryRing(int level, bool filled);
ui::View BatteryGlyph(int percent, bool charging);
ui::View LevelBar(double value, ui::Color tint);

}  // namespace pelko
