// A reader of plain SVG icons, the kind the symbol set is made of: one <svg> with its size and
// viewBox, holding filled <path>, <rect> and <circle> elements (a fill rule, a transform), all
// in the current colour. Anything past that (another element, a stroke, a style, a unit, an
// entity) makes the reader decline with the reason, so that the caller can hand the file to a
// full renderer instead of drawing it wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/ui/path.h"

typedef struct _cairo cairo_t;

namespace pelko::ui {

// Path data (the d attribute): every command, absolute and relative, with implicit repeats,
// smooth curves and elliptical arcs (as cubic curves of at most a quarter turn each).
struct PathData {
    Path path;
    // Where the data stops being well formed; the path holds what came before it (as SVG
    // draws it). None when all of it is.
    std::optional<size_t> errorAt;
};
PathData parsePathData(std::string_view d);

enum class FillRule { nonZero, evenOdd };

class SvgIcon {
public:
    struct Shape {
        Path path;  // in the icon's user units, its transform applied
        FillRule rule = FillRule::nonZero;
    };

    // The icon, or none with the reason in `declined`.
    static std::optional<SvgIcon> parse(std::string_view text, std::string& declined);

    // Fills the shapes with cr's current source, the viewBox fitted into viewport as the
    // document's default (centred, aspect kept).
    void draw(cairo_t* cr, const Rect& viewport) const;

    const Rect& viewBox() const { return viewBox_; }
    const std::vector<Shape>& shapes() const { return shapes_; }

private:
    Rect viewBox_;
    std::vector<Shape> shapes_;
};

}  // namespace pelko::ui
