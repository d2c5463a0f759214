/*
 * Turns colour names into concrete sRGB values and applies fading to colours, gradients and whole
 * paints. A named colour carries only its name and an opacity factor through the view tree, and
 * the table here is consulted when resolve is given a scheme. Model colours are mapped onto the
 * same constants, so they follow the scheme too. Fading multiplies, so repeated fades compound and
 * the order in which they are applied does not matter.
 */
#include "platform/ui/color.h"

namespace pelko::ui {

namespace {

// Both appearances of one name. A default Pair has every component zero, which is fully
// transparent in either scheme.
struct Pair {
    RGBA light, dark;
};

// The platform's standard colours in sRGB, light and dark appearance.
Pair namedColor(Color::Named n) {
    switch (n) {
    case Color::Named::red: return {{1, 0.231, 0.188, 1}, {1, 0.271, 0.227, 1}};
    case Color::Named::orange: return {{1, 0.584, 0, 1}, {1, 0.624, 0.039, 1}};
    case Color::Named::yellow: return {{1, 0.8, 0, 1}, {1, 0.839, 0.039, 1}};
    case Color::Named::green: return {{0.204, 0.78, 0.349, 1}, {0.188, 0.82, 0.345, 1}};
    case Color::Named::mint: return {{0, 0.78, 0.745, 1}, {0.388, 0.902, 0.886, 1}};
    case Color::Named::teal: return {{0.188, 0.69, 0.78, 1}, {0.251, 0.784, 0.878, 1}};
    case Color::Named::cyan: return {{0.196, 0.678, 0.902, 1}, {0.392, 0.824, 1, 1}};
    case Color::Named::blue: return {{0, 0.478, 1, 1}, {0.039, 0.518, 1, 1}};
    case Color::Named::indigo: return {{0.345, 0.337, 0.839, 1}, {0.369, 0.361, 0.902, 1}};
    case Color::Named::purple: return {{0.686, 0.322, 0.871, 1}, {0.749, 0.353, 0.949, 1}};
    case Color::Named::pink: return {{1, 0.176, 0.333, 1}, {1, 0.216, 0.373, 1}};
    case Color::Named::brown: return {{0.635, 0.518, 0.369, 1}, {0.675, 0.557, 0.408, 1}};
    case Color::Named::gray: return {{0.557, 0.557, 0.576, 1}, {0.557, 0.557, 0.576, 1}};
    // Label colours: black or white at the platform's emphasis levels.
    case Color::Named::primary: return {{0, 0, 0, 0.85}, {1, 1, 1, 0.85}};
    case Color::Named::secondary: return {{0, 0, 0, 0.5}, {1, 1, 1, 0.55}};
    case Color::Named::tertiary: return {{0, 0, 0, 0.26}, {1, 1, 1, 0.25}};
    case Color::Named::quaternary: return {{0, 0, 0, 0.1}, {1, 1, 1, 0.1}};
    case Color::Named::none: break;
    }
    // Reached for none, and for a name that gets no case above: it would draw as nothing, so a new
    // name needs its entry here. resolve does not ask for none, since such a colour carries its
    // own components.
    return {};
}

}  // namespace

// These three hold fixed components and look the same in light and dark, unlike the named
// constants after them, which stay unresolved.
const Color Color::clear{0, 0, 0, 0};
const Color Color::black{0, 0, 0, 1};
const Color Color::white{1, 1, 1, 1};
const Color Color::red = makeNamed(Named::red);
const Color Color::orange = makeNamed(Named::orange);
const Color Color::yellow = makeNamed(Named::yellow);
const Color Color::green = makeNamed(Named::green);
const Color Color::mint = makeNamed(Named::mint);
const Color Color::teal = makeNamed(Named::teal);
const Color Color::cyan = makeNamed(Named::cyan);
const Color Color::blue = makeNamed(Named::blue);
const Color Color::indigo = makeNamed(Named::indigo);
const Color Color::purple = makeNamed(Named::purple);
const Color Color::pink = makeNamed(Named::pink);
const Color Color::brown = makeNamed(Named::brown);
const Color Color::gray = makeNamed(Named::gray);
const Color Color::primary = makeNamed(Named::primary);
const Color Color::secondary = makeNamed(Named::secondary);
const Color Color::tertiary = makeNamed(Named::tertiary);
const Color Color::quaternary = makeNamed(Named::quaternary);

RGBA Color::resolve(ColorScheme scheme) const {
    RGBA c = rgba_;
    if (named_ != Named::none) {
        Pair p = namedColor(named_);
        c = scheme == ColorScheme::dark ? p.dark : p.light;
    }
    // The opacity scales the alpha already in the table rather than replacing it. In the dark
    // scheme secondary has alpha 0.55, so secondary.opacity(0.5) resolves to 0.275. The components
    // are not premultiplied, so red, green and blue stay as they are.
    c.a *= opacity_;
    return c;
}

Color Color::from(const ::pelko::Color& m) {
    using N = ::pelko::Color::Named;
    Color c;
    // Copying the constant keeps the name, so a model's blue still differs between light and dark.
    // Only explicit components, black and white come out fixed.
    switch (m.named) {
    case N::none: c = Color(m.red, m.green, m.blue, 1); break;
    case N::green: c = green; break;
    case N::purple: c = purple; break;
    case N::blue: c = blue; break;
    case N::red: c = red; break;
    case N::orange: c = orange; break;
    case N::pink: c = pink; break;
    case N::gray: c = gray; break;
    case N::teal: c = teal; break;
    case N::cyan: c = cyan; break;
    case N::indigo: c = indigo; break;
    case N::yellow: c = yellow; break;
    case N::brown: c = brown; break;
    case N::white: c = white; break;
    case N::black: c = black; break;
    }
    // The model's opacity is applied once, here, for every case; that is why explicit components
    // are built with alpha 1 above.
    return c.opacity(m.opacity);
}

Gradient Gradient::colors(const std::vector<Color>& colors) {
    Gradient g;
    // Dividing by size - 1 puts the last colour exactly at 1: three colours land at 0, 0.5 and 1.
    // A single colour goes to 0, which avoids dividing by zero, and an empty list gives no stops.
    for (size_t i = 0; i < colors.size(); ++i)
        g.stops.push_back({colors[i], colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0});
    return g;
}

Paint Paint::opacity(double o) const {
    return std::visit(
        [o](const auto& v) -> Paint {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Color>) {
                return v.opacity(o);
            } else if constexpr (std::is_same_v<T, ForegroundStyle>) {
                // The surrounding colour is not known yet, so only the factor is kept: 0.5 faded
                // by 0.5 becomes 0.25.
                return ForegroundStyle{v.opacity * o};
            } else {
                // Both gradient kinds come here. The copy keeps its geometry and stop locations,
                // and each stop is faded on its own.
                T g = v;
                for (auto& s : g.gradient.stops) s.color = s.color.opacity(o);
                return g;
            }
        },
        value_);
}

}  // namespace pelko::ui
