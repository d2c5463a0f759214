/*
 * Works out where the camera housing of a screen sits and how large it is. measure() obeys
 * PELKO_CAMERA first, then derives the housing from the gap between the two areas beside it, and
 * ends in noHousing() when no usable gap is found. current() has DisplayChoice pick the screen and
 * passes it to measure().
 */
#include "core/camera_layout.h"

#include <array>
#include <cstdlib>
#include <string>

#include "core/display_choice.h"
#include "core/settings.h"
#include "platform/raw_names.h"

namespace pelko {

namespace {
// In the order of CameraArea::Value, because rawName() indexes this table by the enum value.
constexpr std::array<std::string_view, 3> names{"notch", "island", "none"};

// The scale follows the width within limits: 1920 / 1600 gives 1.2, while 2560 would give 1.6 and
// is held at 1.3.
CameraLayout noHousing(double width, double menuBar) {
    return {CameraArea::none, {0, 34}, width / 2, menuBar + 5, clamp(width / 1600, 1.0, 1.3), menuBar};
}

// Everything is proportional to the gap: one of 59 points gives unit 1, hence 58 × 33 and an inset
// of 6.5.
CameraLayout islandFor(double gap, double midX) {
    double unit = gap / 59;
    return {CameraArea::island, {58 * unit, 33 * unit}, midX, 6.5 * unit, 1, 0};
}
}  // namespace

std::string_view CameraArea::rawName() const {
    return names[static_cast<size_t>(value)];
}
std::optional<CameraArea> parseCameraArea(std::string_view raw) {
    return parseRawName<CameraArea>(names, raw);
}

const std::vector<CameraArea>& CameraArea::allCases() {
    static const std::vector<CameraArea> all = allRawCases<CameraArea>(names);
    return all;
}

CameraLayout CameraLayout::measure(const platform::ScreenInfo& screen) {
    const double width = screen.frame.width();
    if (const char* sim = std::getenv("PELKO_CAMERA")) {
        std::string_view value(sim);
        if (value == "none") return noHousing(width, 24);
        if (value == "island") {
            double side = (width - 59) / 2;
            // This comes to 59 on any screen, so the 6 % limit turns narrow ones away: at 900 wide
            // it is 54.
            double gap = width - 2 * side;
            if (gap > 0 && gap < 0.06 * width) return islandFor(gap, side + gap / 2);
            return noHousing(width, 24);
        }
        // Any other value (letter case counts): measured as if absent.
    }

    // y grows upwards, so the distance between the two top edges is the menu bar's height, and 0
    // when the bar is hidden.
    const double bar = screen.frame.maxY() - screen.visibleFrame.maxY();
    if (screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea) {
        double left = screen.auxiliaryTopLeftArea->width();
        double right = screen.auxiliaryTopRightArea->width();
        double gap = width - left - right;
        if (gap > 0) {
            double midX = left + gap / 2;
            if (gap < 0.06 * width) return islandFor(gap, midX);
            double topSafe = screen.topSafeInset;
            if (topSafe > 0) {
                // A bar up to 2 points taller than the safe inset sets the height: 33 over 32
                // gives 33, but 35 over 32 gives 32.
                double height = (bar > topSafe && bar <= topSafe + 2) ? bar : topSafe;
                return {CameraArea::notch, {gap, height}, midX, 0, 1, 0};
            }
        }
    }
    return noHousing(width, bar > 0 ? bar : 24);
}

CameraLayout CameraLayout::current() {
    auto& service = platform::ScreensService::shared();
    if (auto screen = DisplayChoice::pick(Settings::shared().displayChoice.get(), service.screens(), service.pointer()))
        return measure(*screen);
    return {CameraArea::none, {185, 32}, 0, 0, 1, 0};
}

}  // namespace pelko
