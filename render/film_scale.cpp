/*
 * Reads a content scale from text and turns a scale into whole pixels, giving none for what cannot
 * be used.
 */
#include "render/film_scale.h"

#include <cmath>
#include <cstdlib>

namespace pelko {

namespace {

constexpr double kPixelsPerPoint = 2;
constexpr double kLargestSide = 16384;

}  // namespace

std::optional<double> filmScale(const char* value) {
    if (!value || !*value) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(value, &end);
    if (end == value || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<FilmCapture> filmCapture(double scale) {
    const double width = std::round(960 * scale * kPixelsPerPoint), height = std::round(540 * scale * kPixelsPerPoint);
    // Negated as a whole so that NaN, which fails every comparison, is refused too. Scale 1 gives
    // 1920 × 1080.
    if (!(width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide)) return std::nullopt;
    return FilmCapture{int(width), int(height)};
}

}  // namespace pelko
