// How many pixels the desktop draws per point, from what it says of itself. One rule for every
// form of the window system: the X form passes what its settings daemon and resources say, the
// Wayland form what its output says. PELKO_SCALE overrides them all (for tests, and for users
// whose desktop says nothing).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelko::platform {

// Each is absent when the desktop does not say it.
struct DesktopScaleHints {
    // XSETTINGS: Gdk/WindowScalingFactor (a whole number); Gdk/UnscaledDPI and Xft/DPI in
    // 1024ths of a dot per inch (96 × 1024 is unscaled).
    std::optional<int32_t> windowScalingFactor{}, unscaledDpi{}, xftDpi{};
    // The root window's Xft.dpi resource, in dots per inch.
    std::optional<double> resourceDpi{};
    // Wayland: the output's whole scale, and its preferred fractional scale in 120ths.
    std::optional<int32_t> outputScale{}, fractionalScale120{};
    bool operator==(const DesktopScaleHints&) const = default;
};

// Scales outside this range are taken for mistakes and passed over.
constexpr double minimumScale = 0.5, maximumScale = 8;

// What the hints say: the output's fractional scale, else its whole scale; else the window
// scaling factor times the unscaled DPI's fraction (the desktop's text scale); else Xft/DPI ÷
// (96 × 1024); else the Xft.dpi resource ÷ 96; else 1.
double hintedScale(const DesktopScaleHints& hints);
// A PELKO_SCALE value: a number within the range, else none.
std::optional<double> parseScale(std::string_view text);
// PELKO_SCALE when it holds a usable scale, else the hints' scale.
double desktopScale(const DesktopScaleHints& hints);

// The pointer's size in pixels at `scale`: the size the desktop names (in pixels at its own
// scale, `hinted`) brought to `scale`, else 24 points.
constexpr int cursorPoints = 24;
int cursorPixels(std::optional<int> named, double hinted, double scale);

}  // namespace pelko::platform
