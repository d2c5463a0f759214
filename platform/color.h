// A colour as models hand it to views: one of the system's named colours (which the view
// kit draws in the shade of the current scheme) or a fixed sRGB value.
#pragma once

namespace pelko {

struct Color {
    enum class Named { none, green, purple, blue, red, orange, pink, gray, teal, cyan, indigo, yellow, brown, white, black };

    Named named = Named::none;  // none: the sRGB components below
    double red = 0, green = 0, blue = 0, opacity = 1;

    static constexpr Color system(Named n) { return Color{n, 0, 0, 0, 1}; }
    static constexpr Color sRGB(double r, double g, double b, double a = 1) { return Color{Named::none, r, g, b, a}; }
    bool isNamed() const { return named != Named::none; }
    bool operator==(const Color&) const = default;
};

namespace colors {
inline constexpr Color green = Color::system(Color::Named::green);
inline constexpr Color purple = Color::system(Color::Named::purple);
inline constexpr Color blue = Color::system(Color::Named::blue);
inline constexpr Color red = Color::system(Color::Named::red);
inline constexpr Color orange = Color::system(Color::Named::orange);
inline constexpr Color pink = Color::system(Color::Named::pink);
inline constexpr Color gray = Color::system(Color::Named::gray);
inline constexpr Color teal = Color::system(Color::Named::teal);
inline constexpr Color cyan = Color::system(Color::Named::cyan);
inline constexpr Color indigo = Color::system(Color::Named::indigo);
inline constexpr Color yellow = Color::system(Color::Named::yellow);
inline constexpr Color brown = Color::system(Color::Named::brown);
}  // namespace colors

}  // namespace pelko
