// The plain SVG reader, as icon files reach it: any bytes read as path data stop at a place
// inside them with finite points before it, every outline starting with a move; the same data
// in a plain document is taken exactly when it is well formed; and whatever document is taken
// draws.
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/svg_icon.h"

using namespace pelko;
using namespace pelko::ui;

namespace {

void checkPath(const Path& path) {
    bool open = false;
    for (const auto& e : path.elements()) {
        for (Point p : {e.p, e.c1, e.c2})
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
        if (e.op == Path::Op::move)
            open = true;
        else if (!open)
            std::abort();
        if (e.op == Path::Op::close) open = false;
    }
}

void draw(const SvgIcon& icon) {
    for (const auto& shape : icon.shapes()) checkPath(shape.path);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 24, 24);
    cairo_t* cr = cairo_create(surface);
    icon.draw(cr, Rect(2, 2, 20, 20));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PathData parsed = parsePathData(bytes);
    if (parsed.errorAt && *parsed.errorAt > size) std::abort();
    checkPath(parsed.path);

    std::string declined;
    if (bytes.find_first_of("\"&<") == std::string_view::npos) {
        const std::string document =
            "<svg viewBox=\"0 0 16 16\"><path d=\"" + std::string(bytes) + "\" fill-rule=\"evenodd\"/></svg>";
        auto icon = SvgIcon::parse(document, declined);
        if (icon.has_value() == parsed.errorAt.has_value()) std::abort();
        if (icon) draw(*icon);
    }
    if (auto icon = SvgIcon::parse(bytes, declined))
        draw(*icon);
    else if (declined.empty())
        std::abort();
    return 0;
}
