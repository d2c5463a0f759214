/*
 * Draws a view host's tree into bitmaps through cairo, either whole on a cleared bitmap or just
 * the changes on one that holds the last frame. The device scale lets drawing work in points.
 */
#include "platform/ui/offscreen_host.h"

#include <cairo.h>

#include <cmath>

namespace pelko::ui {

namespace {
Bitmap blank(Size size, double scale) {
    // Part pixels round up (10.25 points at scale 2 give 21), but the 1e-9 keeps a product such as
    // 20.0000000001 at 20.
    return Bitmap(int(std::ceil(size.width * scale - 1e-9)), int(std::ceil(size.height * scale - 1e-9)), scale);
}
}  // namespace

Bitmap OffscreenHost::render(const View& view, Size size) {
    Bitmap out = blank(size, scale());
    renderInto(out, view, size);
    return out;
}

void OffscreenHost::renderInto(Bitmap& target, const View& view, Size size) {
    update(view, size);
    drawInto(target);
}

Bitmap OffscreenHost::snapshot() {
    tick();
    Bitmap out = blank(size(), scale());
    drawInto(out);
    return out;
}

void OffscreenHost::drawInto(Bitmap& target) {
    cairo_surface_t* s = target.surface();
    cairo_surface_set_device_scale(s, scale(), scale());
    cairo_t* cr = cairo_create(s);
    // Wipes a reused bitmap to transparent, so the old frame doesn't show through.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
}

std::vector<Rect> OffscreenHost::drawChangesInto(Bitmap& target) {
    cairo_surface_t* s = target.surface();
    // Just one bitmap is remembered: taking turns between two draws everything each time.
    const bool whole = target.id() != keptTarget_;
    keptTarget_ = target.id();
    cairo_surface_set_device_scale(s, scale(), scale());
    cairo_t* cr = cairo_create(s);
    auto rects = drawChanges(cr, whole);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return rects;
}

Bitmap renderView(const View& view, Size size, double scale, EnvironmentValues environment) {
    OffscreenHost host(scale, std::move(environment));
    return host.render(view, size);
}

}  // namespace pelko::ui
