// Fonts as the views ask for them: the system family (Inter) in its weights, the monospaced
// face (JetBrains Mono), monospaced digits. Sizes are in points.
#pragma once

namespace pelko::ui {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
// There is no rounded face with tabular digits here: `rounded` draws with the default family.
enum class FontDesign { standard, rounded, monospaced, serif };

struct Font {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    bool monospacedDigits = false;
    bool italic = false;

    static Font system(double size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard) {
        return Font{size, weight, design};
    }
    // The platform's text styles at their desktop sizes.
    static Font largeTitle() { return system(26); }
    static Font title() { return system(22); }
    static Font title2() { return system(17); }
    static Font title3() { return system(15); }
    static Font headline() { return system(13, FontWeight::bold); }
    static Font body() { return system(13); }
    static Font callout() { return system(12); }
    static Font subheadline() { return system(11); }
    static Font footnote() { return system(10); }
    static Font caption() { return system(10); }
    static Font caption2() { return system(10); }

    Font withWeight(FontWeight w) const {
        Font f = *this;
        f.weight = w;
        return f;
    }
    Font bold() const { return withWeight(FontWeight::bold); }
    Font monospacedDigit() const {
        Font f = *this;
        f.monospacedDigits = true;
        return f;
    }
    Font withItalic() const {
        Font f = *this;
        f.italic = true;
        return f;
    }
    bool operator==(const Font&) const = default;
};

}  // namespace pelko::ui
