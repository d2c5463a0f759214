// Sets plain text with Pango in the packaged fonts only (a private fontconfig set), so pictures
// come out the same on every machine. Text is never parsed as markup.
#pragma once

#include <optional>
#include <string>

#include "platform/geometry.h"
#include "platform/ui/font.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace pelko::ui {

enum class TruncationMode { head, middle, tail };
enum class TextAlignment { leading, center, trailing };

struct TextStyle {
    Font font;
    double tracking = 0;      // extra points between letters
    double lineSpacing = 0;   // extra points between lines
    std::optional<int> lineLimit;
    TruncationMode truncation = TruncationMode::tail;
    TextAlignment alignment = TextAlignment::leading;
    bool strikethrough = false;
    bool uppercase = false;
    double minimumScaleFactor = 1;
    bool operator==(const TextStyle&) const = default;
};

struct TextMetrics {
    Size size;
    double firstBaseline = 0, lastBaseline = 0;
    double scale = 1;  // the font scale chosen to fit (minimum scale factor)
};

class TextEngine {
public:
    static TextEngine& shared();

    // width: the width offered, or none for the text's natural one-paragraph width.
    TextMetrics measure(const std::string& text, const TextStyle& style, std::optional<double> width);
    // Draws with the current source of cr, the layout's top-left at origin.
    void draw(cairo_t* cr, const std::string& text, const TextStyle& style, std::optional<double> width, Point origin);

    // The files the private font set was built from (for diagnostics and tests).
    int loadedFontFiles() const { return loadedFiles_; }

    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

private:
    TextEngine();
    struct Impl;
    Impl* impl_;
    int loadedFiles_ = 0;
};

}  // namespace pelko::ui
