// Small views of live activities: the companion bubble beside the closed notch, the simple
// two-wing activity, an application's icon, and the circular progress ring. The bubble draws
// only; what it shows per activity is gathered from the models by the composition.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/notch_presentation.h"
#include "platform/clock.h"
#include "platform/ui/view.h"

namespace pelko {

ui::View ProgressRing(double value, ui::Color tint, double width);

// The icon of the application with the bundle identifier; an orange microphone when the
// workspace knows no such application.
ui::View AppIcon(const std::string& bundleID);
// How application icons are found (the workspace's); none set: no icons.
using AppIconLookup = std::function<std::optional<ui::Bitmap>(const std::string& bundleID)>;
void setAppIconLookup(AppIconLookup lookup);
const AppIconLookup& appIconLookup();

ui::View SimpleActivity(const std::string& value, ui::Color tint, double notchWidth, double wing, ui::View icon);

// What a companion bubble reads of the models, gathered by the composition.
struct CompanionState {
    double notchHeight = 32;                       // the notch's height; the bubble is 6 less
    ui::Bitmap artwork;                            // music
    std::function<double(Date)> timerLeft;         // seconds left at a date; none: no timer
    double timerDuration = 0;
    std::function<double(Date)> focusLeft;         // of the current phase
    double focusLength = 0;
    bool focusOnBreak = false;
    std::optional<std::string> callBundleID;       // none: no call
    std::optional<ui::Color> eventColor;           // the upcoming event's; none: red
    double downloadFraction = 0;
    std::optional<std::string> rainSymbol;
    int batteryPercent = 0;
    struct Agent {
        std::string symbol;
        ui::Color tint;
    };
    std::optional<Agent> agent;                    // none while no coding session works
};

ui::View CompanionBubble(NotchPresentation kind, const CompanionState& state);

}  // namespace pelko
