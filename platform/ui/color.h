// Colours and paints of the view kit, in sRGB. Named system colours and the label styles
// resolve against the colour scheme when drawn, so one view tree serves dark and light.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "platform/color.h"
#include "platform/geometry.h"

namespace pelko::ui {

enum class ColorScheme { light, dark };

// A resolved colour: straight (not premultiplied) sRGB components, 0…1.
struct RGBA {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const RGBA&) const = default;
};

class Color {
public:
    enum class Named : uint8_t {
        none, red, orange, yellow, green, mint, teal, cyan, blue, indigo, purple, pink, brown, gray,
        primary, secondary, tertiary, quaternary
    };

    constexpr Color() = default;
    constexpr Color(double r, double g, double b, double a = 1) : rgba_{r, g, b, a} {}
    // A grey of the given lightness, as the platform's Color(white:opacity:).
    static constexpr Color level(double w, double a = 1) { return {w, w, w, a}; }

    static const Color clear, black, white, red, orange, yellow, green, mint, teal, cyan, blue, indigo,
        purple, pink, brown, gray;
    // The label styles: text colours of decreasing emphasis.
    static const Color primary, secondary, tertiary, quaternary;

    // The colour a model hands over (a named system colour or sRGB).
    static Color from(const ::pelko::Color& model);

    Color opacity(double o) const {
        Color c = *this;
        c.opacity_ *= o;
        return c;
    }
    RGBA resolve(ColorScheme scheme) const;
    Named named() const { return named_; }
    bool operator==(const Color&) const = default;

private:
    static Color makeNamed(Named n) {
        Color c;
        c.named_ = n;
        return c;
    }
    RGBA rgba_;
    Named named_ = Named::none;
    double opacity_ = 1;
};

// Where a gradient starts or ends, as a fraction of the shape's bounds.
struct UnitPoint {
    double x = 0.5, y = 0.5;
    static constexpr UnitPoint topLeading() { return {0, 0}; }
    static constexpr UnitPoint top() { return {0.5, 0}; }
    static constexpr UnitPoint topTrailing() { return {1, 0}; }
    static constexpr UnitPoint leading() { return {0, 0.5}; }
    static constexpr UnitPoint center() { return {0.5, 0.5}; }
    static constexpr UnitPoint trailing() { return {1, 0.5}; }
    static constexpr UnitPoint bottomLeading() { return {0, 1}; }
    static constexpr UnitPoint bottom() { return {0.5, 1}; }
    static constexpr UnitPoint bottomTrailing() { return {1, 1}; }
    Point in(const Rect& r) const { return {r.minX() + x * r.width(), r.minY() + y * r.height()}; }
    bool operator==(const UnitPoint&) const = default;
};

struct GradientStop {
    Color color;
    double location = 0;
    bool operator==(const GradientStop&) const = default;
};

struct Gradient {
    std::vector<GradientStop> stops;
    Gradient() = default;
    Gradient(std::vector<GradientStop> s) : stops(std::move(s)) {}
    // Colours spaced evenly from 0 to 1.
    static Gradient colors(const std::vector<Color>& colors);
    bool operator==(const Gradient&) const = default;
};

struct LinearGradient {
    Gradient gradient;
    UnitPoint startPoint = UnitPoint::top(), endPoint = UnitPoint::bottom();
    bool operator==(const LinearGradient&) const = default;
};

struct RadialGradient {
    Gradient gradient;
    UnitPoint center = UnitPoint::center();
    double startRadius = 0, endRadius = 1;  // points
    bool operator==(const RadialGradient&) const = default;
};

// The foreground of the surroundings (what `.foregroundStyle` set above), optionally faded.
struct ForegroundStyle {
    double opacity = 1;
    bool operator==(const ForegroundStyle&) const = default;
};

// What fills a shape or a text: a colour, a gradient or the surrounding foreground.
class Paint {
public:
    using Value = std::variant<Color, LinearGradient, RadialGradient, ForegroundStyle>;
    Paint() : value_(ForegroundStyle{}) {}
    Paint(Color c) : value_(c) {}
    Paint(LinearGradient g) : value_(std::move(g)) {}
    Paint(RadialGradient g) : value_(std::move(g)) {}
    Paint(ForegroundStyle f) : value_(f) {}
    static Paint foreground(double opacity = 1) { return ForegroundStyle{opacity}; }

    const Value& value() const { return value_; }
    bool isForeground() const { return std::holds_alternative<ForegroundStyle>(value_); }
    Paint opacity(double o) const;
    bool operator==(const Paint&) const = default;

private:
    Value value_;
};

}  // namespace pelko::ui
