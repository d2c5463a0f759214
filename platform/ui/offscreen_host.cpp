#include "platform/ui/offscreen_host.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/view_node.h"

namespace pelko::ui {

OffscreenHost::OffscreenHost(double scale, EnvironmentValues environment)
    : scale_(scale), env_(std::make_shared<EnvironmentValues>(std::move(environment))) {}

Bitmap OffscreenHost::render(const View& view, Size size) {
    Bitmap out(int(std::ceil(size.width * scale_ - 1e-9)), int(std::ceil(size.height * scale_ - 1e-9)), scale_);
    renderInto(out, view, size);
    return out;
}

void OffscreenHost::renderInto(Bitmap& target, const View& view, Size size) {
    LayoutPass pass;
    // The environment is copied per frame so a change to it between frames is seen.
    Env env = std::make_shared<const EnvironmentValues>(*env_);
    auto tree = layoutView(view, size, env, pass);
    lastMeasureCalls_ = pass.measureCalls;
    reconcile(*tree, tree_.get());
    tree_ = std::move(tree);

    cairo_surface_t* s = target.surface();
    cairo_surface_set_device_scale(s, scale_, scale_);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    drawRenderTree(DrawContext{cr, scale_}, *tree_);
    cairo_destroy(cr);
    cairo_surface_flush(s);
}

Bitmap renderView(const View& view, Size size, double scale, EnvironmentValues environment) {
    OffscreenHost host(scale, std::move(environment));
    return host.render(view, size);
}

}  // namespace pelko::ui
