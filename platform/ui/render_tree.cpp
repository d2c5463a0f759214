#include "platform/ui/render_tree.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelko::ui {

RenderNode& RenderNode::addChild(std::string id, const Rect& frame) {
    auto node = std::make_unique<RenderNode>();
    node->identity = std::move(id);
    node->target.frame = frame;
    children.push_back(std::move(node));
    return *children.back();
}

const RenderNode* RenderNode::find(const std::string& id) const {
    if (identity == id) return this;
    for (const auto& c : children)
        if (const RenderNode* f = c->find(id)) return f;
    return nullptr;
}

size_t RenderNode::count() const {
    size_t n = 1;
    for (const auto& c : children) n += c->count();
    return n;
}

namespace {

void index(const RenderNode& node, std::map<std::string, const RenderNode*>& out) {
    out.emplace(node.identity, &node);
    for (const auto& c : node.children) index(*c, out);
}

void carry(RenderNode& node, const std::map<std::string, const RenderNode*>& previous) {
    auto it = previous.find(node.identity);
    node.isNew = it == previous.end();
    // FIXME: animation (next step) starts from it->second->presented; until then the target shows at once.
    node.presented = node.target;
    for (auto& c : node.children) carry(*c, previous);
    if (node.mask) carry(*node.mask, previous);
}

// ---- Pixel effects ------------------------------------------------------------------------------

// One box-blur pass of radius r along rows (horizontal) or columns, on premultiplied ARGB32.
void boxPass(unsigned char* data, int w, int h, int stride, int r, bool horizontal) {
    if (r <= 0) return;
    const int len = horizontal ? w : h, lines = horizontal ? h : w;
    std::vector<unsigned> line(size_t(len) * 4);
    const int window = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        auto px = [&](int i) -> unsigned char* {
            return horizontal ? data + size_t(l) * stride + size_t(i) * 4 : data + size_t(i) * stride + size_t(l) * 4;
        };
        for (int i = 0; i < len; ++i)
            for (int c = 0; c < 4; ++c) line[size_t(i) * 4 + c] = px(i)[c];
        unsigned sum[4] = {0, 0, 0, 0};
        for (int i = -r; i <= r; ++i)
            if (i >= 0 && i < len)
                for (int c = 0; c < 4; ++c) sum[c] += line[size_t(i) * 4 + c];
        for (int i = 0; i < len; ++i) {
            for (int c = 0; c < 4; ++c) px(i)[c] = (unsigned char)((sum[c] + window / 2) / window);
            int out = i - r, in = i + r + 1;
            for (int c = 0; c < 4; ++c) {
                if (out >= 0) sum[c] -= line[size_t(out) * 4 + c];
                if (in < len) sum[c] += line[size_t(in) * 4 + c];
            }
        }
    }
}

// Three box passes each way approximate a Gaussian of deviation sigma (pixels).
void gaussianBlur(cairo_surface_t* s, double sigma) {
    if (sigma <= 0.3) return;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s),
        stride = cairo_image_surface_get_stride(s);
    int r = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int i = 0; i < 3; ++i) {
        boxPass(data, w, h, stride, r, true);
        boxPass(data, w, h, stride, r, false);
    }
    cairo_surface_mark_dirty(s);
}

void saturate(cairo_surface_t* s, double amount) {
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s),
        stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = data + size_t(y) * stride + size_t(x) * 4;
            double b = p[0], g = p[1], r = p[2], a = p[3];
            double lum = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            auto mix = [&](double c) { return (unsigned char)std::clamp(std::lround(lum + (c - lum) * amount), 0L, long(a)); };
            p[0] = mix(b), p[1] = mix(g), p[2] = mix(r);
        }
    }
    cairo_surface_mark_dirty(s);
}

cairo_operator_t operatorOf(BlendMode m) {
    switch (m) {
    case BlendMode::normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::colorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::colorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::softLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::hardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::plusLighter: return CAIRO_OPERATOR_ADD;
    case BlendMode::plusDarker: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
    }
    return CAIRO_OPERATOR_OVER;
}

Rect unite(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

Rect contentBounds(const RenderNode& node);

// Where a child draws, in its parent's space: its content moved by its own transforms,
// widened by its blur and shadow, cut by its clip.
Rect visualBounds(const RenderNode& node) {
    const AnimatableValues& v = node.presented;
    Rect r = contentBounds(node);
    if (node.clip) {
        double x0 = std::max(r.minX(), v.frame.minX()), y0 = std::max(r.minY(), v.frame.minY());
        r = {x0, y0, std::max(0.0, std::min(r.maxX(), v.frame.maxX()) - x0), std::max(0.0, std::min(r.maxY(), v.frame.maxY()) - y0)};
    }
    double spread = 3 * std::max(node.blur, node.shadow ? node.shadow->radius : 0.0);
    if (node.shadow) {
        Rect moved{r.minX() + node.shadow->offset.x, r.minY() + node.shadow->offset.y, r.width(), r.height()};
        r = unite(r, moved);
    }
    r = {r.minX() - spread, r.minY() - spread, r.width() + 2 * spread, r.height() + 2 * spread};
    if (v.scale.width != 1 || v.scale.height != 1 || v.rotation != 0) {
        Point a = node.anchor.in(v.frame);
        double t = v.rotation * M_PI / 180, c = std::cos(t), s = std::sin(t);
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (Point p : {Point{r.minX(), r.minY()}, Point{r.maxX(), r.minY()}, Point{r.minX(), r.maxY()}, Point{r.maxX(), r.maxY()}}) {
            double dx = (p.x - a.x) * v.scale.width, dy = (p.y - a.y) * v.scale.height;
            double x = a.x + c * dx - s * dy, y = a.y + s * dx + c * dy;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        r = {x0, y0, x1 - x0, y1 - y0};
    }
    return {r.minX() + v.offset.x, r.minY() + v.offset.y, r.width(), r.height()};
}

Rect contentBounds(const RenderNode& node) {
    Rect r = node.content ? node.presented.frame : Rect{};
    for (const auto& c : node.children) r = unite(r, visualBounds(*c));
    return r;
}

void drawSubtree(const DrawContext& dc, const RenderNode& node) {
    if (node.content) {
        cairo_save(dc.cr);
        node.content(dc, node);
        cairo_restore(dc.cr);
    }
    for (const auto& c : node.children) drawRenderTree(dc, *c);
}

}  // namespace

void reconcile(RenderNode& next, const RenderNode* previous) {
    std::map<std::string, const RenderNode*> old;
    if (previous) index(*previous, old);
    carry(next, old);
}

void drawRenderTree(const DrawContext& dc, const RenderNode& node) {
    const AnimatableValues& v = node.presented;
    if (v.opacity <= 0) return;
    cairo_t* cr = dc.cr;
    cairo_save(cr);
    if (v.offset.x != 0 || v.offset.y != 0) cairo_translate(cr, v.offset.x, v.offset.y);
    if (v.scale.width != 1 || v.scale.height != 1 || v.rotation != 0) {
        Point a = node.anchor.in(v.frame);
        cairo_translate(cr, a.x, a.y);
        if (v.rotation != 0) cairo_rotate(cr, v.rotation * M_PI / 180);
        // A zero scale would make the matrix singular; nothing shows then anyway.
        if (v.scale.width == 0 || v.scale.height == 0) {
            cairo_restore(cr);
            return;
        }
        cairo_scale(cr, v.scale.width, v.scale.height);
        cairo_translate(cr, -a.x, -a.y);
    }
    if (node.clip) {
        cairo_new_path(cr);
        node.clip->withAnimatableData(v.shapeData).path(v.frame).appendTo(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
    }
    const bool shadow = node.shadow && node.shadow->color.a > 0;
    const bool pixels = shadow || node.blur > 0 || node.saturation;
    const bool group = pixels || v.opacity < 1 || node.blend != BlendMode::normal || node.compositing || node.mask;
    if (!group) {
        drawSubtree(dc, node);
        cairo_restore(cr);
        return;
    }
    {
        // A group is only as large as what it holds (plus room for blurs and shadows), so
        // small translucent views stay cheap on a large picture.
        Rect b = contentBounds(node);
        if (b.isEmpty()) {
            cairo_restore(cr);
            return;
        }
        double margin = 3 * std::max(node.blur, shadow ? node.shadow->radius : 0.0) + 2;
        double ox = shadow ? std::abs(node.shadow->offset.x) : 0, oy = shadow ? std::abs(node.shadow->offset.y) : 0;
        cairo_rectangle(cr, b.minX() - margin - ox, b.minY() - margin - oy, b.width() + 2 * (margin + ox),
                        b.height() + 2 * (margin + oy));
        cairo_clip(cr);
    }
    cairo_push_group(cr);
    drawSubtree(dc, node);
    cairo_pattern_t* content = cairo_pop_group(cr);
    cairo_surface_t* surface = nullptr;
    cairo_pattern_get_surface(content, &surface);
    if (surface && node.saturation) saturate(surface, *node.saturation);
    // Shadow and blur radii are in points; the platform's radius is about two deviations.
    if (surface && node.blur > 0) gaussianBlur(surface, node.blur / 2 * dc.deviceScale);
    if (shadow && surface) {
        int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        double dx, dy, sx, sy;
        cairo_surface_get_device_offset(surface, &dx, &dy);
        cairo_surface_get_device_scale(surface, &sx, &sy);
        cairo_surface_flush(surface);
        cairo_surface_flush(copy);
        for (int y = 0; y < h; ++y)
            std::copy_n(cairo_image_surface_get_data(surface) + size_t(y) * cairo_image_surface_get_stride(surface),
                        size_t(w) * 4, cairo_image_surface_get_data(copy) + size_t(y) * cairo_image_surface_get_stride(copy));
        cairo_surface_mark_dirty(copy);
        gaussianBlur(copy, node.shadow->radius / 2 * dc.deviceScale);
        cairo_surface_set_device_offset(copy, dx, dy);
        cairo_surface_set_device_scale(copy, sx, sy);
        cairo_pattern_t* shadowMask = cairo_pattern_create_for_surface(copy);
        cairo_matrix_t m;
        cairo_pattern_get_matrix(content, &m);
        cairo_matrix_t shift;
        cairo_matrix_init_translate(&shift, -node.shadow->offset.x, -node.shadow->offset.y);
        cairo_matrix_multiply(&m, &shift, &m);
        cairo_pattern_set_matrix(shadowMask, &m);
        const RGBA& c = node.shadow->color;
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * v.opacity);
        cairo_mask(cr, shadowMask);
        cairo_pattern_destroy(shadowMask);
        cairo_surface_destroy(copy);
    }
    cairo_set_operator(cr, operatorOf(node.blend));
    cairo_set_source(cr, content);
    if (node.mask) {
        cairo_push_group(cr);
        drawRenderTree(dc, *node.mask);
        cairo_pattern_t* mask = cairo_pop_group(cr);
        cairo_set_source(cr, content);
        if (v.opacity < 1) {
            cairo_push_group(cr);
            cairo_mask(cr, mask);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, v.opacity);
        } else {
            cairo_mask(cr, mask);
        }
        cairo_pattern_destroy(mask);
    } else {
        cairo_paint_with_alpha(cr, v.opacity);
    }
    cairo_pattern_destroy(content);
    cairo_restore(cr);
}

}  // namespace pelko::ui
