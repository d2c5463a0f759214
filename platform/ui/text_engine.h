// Sets plain text with Pango in the packaged fonts only (a private fontconfig set), so pictures
// come out the same on every machine. Text is never parsed as markup.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// One run of a text made of several: bytes [start, end) of the whole text, in its own font when
// it names one. The runs are laid out as one text (wrapped, aligned and truncated together);
// the caller gives each its own paint when drawing, or the text's when it is not `painted`.
struct TextRunSpan {
    size_t start = 0, end = 0;
    std::optional<Font> font;
    bool painted = false;
    bool operator==(const TextRunSpan&) const = default;
};
using TextRunSpans = std::vector<TextRunSpan>;

// Sets the source for one piece of a text of runs: the run's index (the number of runs for
// text outside every run) and the run's bounds, all its pieces together, where it is drawn.
using TextRunPaint = std::function<void(size_t run, const Rect& bounds)>;

// One paragraph laid out by Pango, shared with the engine's cache (text fields and editors
// ask for their paragraphs here, so a keystroke lays out only the paragraph it changed).
struct LaidOutParagraph {
    std::shared_ptr<PangoLayout> layout;
    Rect logical;  // the layout's logical rectangle in its own coordinates, in points
};

class TextEngine {
public:
    static TextEngine& shared();

    // width: the width offered, or none for the text's natural one-paragraph width.
    TextMetrics measure(const std::string& text, const TextStyle& style, std::optional<double> width,
                        const TextRunSpans& runs = {});
    // Draws with the current source of cr, the layout's top-left at origin.
    void draw(cairo_t* cr, const std::string& text, const TextStyle& style, std::optional<double> width, Point origin);
    // Draws a text of runs, each piece with the source `paint` sets for its run.
    void draw(cairo_t* cr, const std::string& text, const TextStyle& style, std::optional<double> width, Point origin,
              const TextRunSpans& runs, const TextRunPaint& paint);
    // The text as one paragraph: wrapped at the width when one is given, else on one line;
    // with oneLine, line breaks in it are drawn as symbols instead of breaking the line. The
    // style's line limit and truncation are ignored.
    LaidOutParagraph paragraph(const std::string& text, const TextStyle& style, std::optional<double> width,
                               bool oneLine = false);

    // Lets the laid-out texts it keeps go (the program does when its windows are idle a while),
    // with the fonts they were set in and the glyphs of releaseScaledGlyphs().
    void releaseCache();
    // Lets go the glyphs Cairo keeps for text drawn at passing scales. Each scale an animation
    // draws text at (a page springing open) makes Cairo a font of its own, with its glyphs,
    // and it keeps the last 256 unused ones: about 10 MB of glyphs no later frame draws again.
    static void releaseScaledGlyphs();
    // How many laid-out texts it keeps.
    size_t cachedTexts() const;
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
