/*
 * Picks one scale from what a desktop reports and turns a scale into a pointer size. Each
 * candidate passes the same range check, and one that fails is dropped for the next source, not
 * clamped, so hintedScale ends in a usable number or 1.
 */
#include "platform/desktop_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pelko::platform {

namespace {

constexpr double unscaledDpi = 96, dpiUnit = 1024;

// NaN compares false against both bounds, so without the finite test it would pass.
std::optional<double> usable(double scale) {
    if (!std::isfinite(scale) || scale < minimumScale || scale > maximumScale) return std::nullopt;
    return scale;
}

}  // namespace

double hintedScale(const DesktopScaleHints& h) {
    if (h.fractionalScale120)
        if (auto s = usable(*h.fractionalScale120 / 120.0)) return *s;
    if (h.outputScale)
        if (auto s = usable(*h.outputScale)) return *s;
    // A factor of 1 also returns here, so Xft/DPI counts only when the factor is absent, below 1
    // or gives an unusable product. With factor 2 and unscaledDpi 122880, text is 122880 / 98304 =
    // 1.25 and the result 2.5.
    if (h.windowScalingFactor && *h.windowScalingFactor >= 1) {
        // The desktop's text scale, where it sets one, enlarges everything drawn here too.
        double text = 1;
        if (h.unscaledDpi)
            if (auto t = usable(*h.unscaledDpi / (unscaledDpi * dpiUnit))) text = *t;
        if (auto s = usable(*h.windowScalingFactor * text)) return *s;
    }
    if (h.xftDpi)
        if (auto s = usable(*h.xftDpi / (unscaledDpi * dpiUnit))) return *s;
    if (h.resourceDpi)
        if (auto s = usable(*h.resourceDpi / unscaledDpi)) return *s;
    return 1;
}

std::optional<double> parseScale(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "2x" parses as 2 but stops at the x, so the end must be checked too.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return usable(value);
}

double desktopScale(const DesktopScaleHints& hints) {
    if (const char* forced = std::getenv("PELKO_SCALE"))
        if (auto s = parseScale(forced)) return *s;
    return hintedScale(hints);
}

int cursorPixels(std::optional<int> named, double hinted, double scale) {
    double points = cursorPoints;
    // A named size out of all reason is a mistake; themes draw between 16 and a few hundred.
    if (named && *named >= 8 && *named <= 512 && hinted > 0) points = *named / hinted;
    // 48 named at a hinted scale of 2 is 24 points, hence 36 pixels at 1.5.
    return std::clamp(int(std::lround(points * scale)), 8, 512);
}

}  // namespace pelko::platform
