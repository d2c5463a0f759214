// The view nodes and the proposal layout.
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <numeric>

#include "platform/ui/symbols.h"
#include "platform/ui/text_engine.h"
#include "platform/ui/view_node.h"

namespace pelko::ui {

namespace {

// The gap a stack puts between neighbouring children, and a grid between its rows, when the caller
// gives no spacing. A stack gap that touches a spacer is 0 instead.
constexpr double kDefaultSpacing = 8;
constexpr double kDefaultSpacerLength = 8;
// The length taken by a shape, a canvas or a geometry reader in a dimension where nothing is
// offered.
constexpr double kShapeIdealLength = 10;

// Turns an offered length into a whole number for the pass's cache keys, in steps of 1/4096, so
// that tiny rounding differences still find the same entry: 10.5 becomes 43008. No offer and an
// infinite one get values of their own. They must stay apart, since a stack measures the same
// child both ways and expects different answers.
long quantize(const std::optional<double>& v) {
    if (!v) return LONG_MIN;
    if (!std::isfinite(*v)) return LONG_MAX;
    return std::lround(*v * 4096);
}

// False for a missing offer as well as an infinite one, for the nodes that treat the two alike.
bool finite(const std::optional<double>& v) { return v && std::isfinite(*v); }

// What kind of content a node's key is of, so that keys of different kinds never meet.
constexpr uint64_t kShapeContent = 1, kTextContent = 2, kSymbolContent = 3, kBitmapContent = 4, kDividerContent = 5;

// ---- Paint ---------------------------------------------------------------------------------

struct ResolvedStop {
    // Any opacity handed to resolve() is already multiplied into the alpha.
    RGBA color;
    // Goes to Cairo as the stop's offset, which runs from 0 at the start of the gradient to 1 at
    // its end.
    double location;
};

// A paint with its colours resolved against the scheme, ready to become a Cairo source.
struct ResolvedPaint {
    // A colour uses just the first field below. A linear gradient runs its stops from a to b; a
    // radial one takes a as the centre of two circles with the radii r0 and r1.
    enum class Kind { color, linear, radial } kind = Kind::color;
    RGBA color;
    std::vector<ResolvedStop> stops;
    // Unit points, turned into positions by apply() against the rectangle it is given, so a
    // gradient follows its frame as that moves or grows.
    UnitPoint a, b;
    // Plain lengths: unlike the points they do not scale with the rectangle.
    double r0 = 0, r1 = 0;

    // The animatable form: the colour, or each stop's colour and location.
    std::vector<double> data() const {
        // Four numbers for a colour and five for each stop, so a gradient of two stops gives ten.
        std::vector<double> d;
        eachDatum([&](double v) { d.push_back(v); });
        return d;
    }
    // The same, one number at a time, without making the list (a frame asks for it).
    template <class F>
    void eachDatum(F&& f) const {
        // The order of the numbers is a contract with with(), which reads them back by position. A
        // change here needs the same change there and in the count that hashInto() adds.
        if (kind == Kind::color) {
            for (double v : {color.r, color.g, color.b, color.a}) f(v);
            return;
        }
        for (const auto& s : stops)
            for (double v : {s.color.r, s.color.g, s.color.b, s.color.a, s.location}) f(v);
    }
    // Puts a list of numbers, usually the presented ones, into a copy of this paint. A list whose
    // length does not fit is ignored: a gradient of two stops handed the four numbers of a colour
    // keeps its own stops. The kind and the geometry come from this paint either way.
    ResolvedPaint with(const std::vector<double>& d) const {
        ResolvedPaint p = *this;
        if (kind == Kind::color && d.size() == 4) p.color = {d[0], d[1], d[2], d[3]};
        if (kind != Kind::color && d.size() == stops.size() * 5)
            for (size_t i = 0; i < stops.size(); ++i)
                p.stops[i] = {{d[i * 5], d[i * 5 + 1], d[i * 5 + 2], d[i * 5 + 3]}, d[i * 5 + 4]};
        return p;
    }

    // What the animatable form leaves out: the kind and the gradient's geometry.
    DrawHash& hashInto(DrawHash& h) const {
        h.add(uint64_t(kind)).add(a.x).add(a.y).add(b.x).add(b.y).add(r0).add(r1);
        // As DrawHash adds a list: its length, then each number.
        h.add(uint64_t(kind == Kind::color ? 4 : stops.size() * 5));
        eachDatum([&](double v) { h.add(v); });
        return h;
    }

    // Makes the paint the source of the context. The rectangle matters to gradients alone; a
    // caller that passes the bounds of a single run of text gets the whole gradient across that
    // run.
    void apply(cairo_t* cr, const Rect& rect) const {
        if (kind == Kind::color) {
            cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
            return;
        }
        cairo_pattern_t* pattern;
        if (kind == Kind::linear) {
            Point p0 = a.in(rect), p1 = b.in(rect);
            pattern = cairo_pattern_create_linear(p0.x, p0.y, p1.x, p1.y);
        } else {
            Point c = a.in(rect);
            // Both circles share one centre, so the colours run evenly outwards from radius r0 to
            // r1.
            pattern = cairo_pattern_create_radial(c.x, c.y, r0, c.x, c.y, r1);
        }
        for (const auto& s : stops) cairo_pattern_add_color_stop_rgba(pattern, s.location, s.color.r, s.color.g, s.color.b, s.color.a);
        cairo_set_source(cr, pattern);
        // The context took its own reference when the source was set, so this gives up just the
        // one from creating the pattern.
        cairo_pattern_destroy(pattern);
    }
};

// Turns a paint into plain numbers for the colour scheme of the environment. The opacity is
// multiplied into every alpha and passed on when the paint refers to the foreground, so a
// foreground at 0.5 resolved with an opacity of 0.5 ends up at a quarter of its alpha.
ResolvedPaint resolve(const Paint& paint, const EnvironmentValues& env, double opacity = 1) {
    ResolvedPaint out;
    auto stopsOf = [&](const Gradient& g) {
        std::vector<ResolvedStop> s;
        for (const auto& st : g.stops) {
            RGBA c = st.color.resolve(env.colorScheme);
            c.a *= opacity;
            s.push_back({c, st.location});
        }
        return s;
    };
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Color>) {
                out.color = v.resolve(env.colorScheme);
                out.color.a *= opacity;
            } else if constexpr (std::is_same_v<T, LinearGradient>) {
                out.kind = ResolvedPaint::Kind::linear;
                out.stops = stopsOf(v.gradient);
                out.a = v.startPoint, out.b = v.endPoint;
            } else if constexpr (std::is_same_v<T, RadialGradient>) {
                out.kind = ResolvedPaint::Kind::radial;
                out.stops = stopsOf(v.gradient);
                out.a = v.center, out.r0 = v.startRadius, out.r1 = v.endRadius;
            } else {
                Paint fg = env.resolvedForeground();
                // Without this swap the call below would come back to this branch with the same
                // foreground and recurse without end.
                if (fg.isForeground()) fg = Color::primary;  // a foreground that names itself
                out = resolve(fg, env, opacity * v.opacity);
            }
        },
        paint.value());
    return out;
}

// ---- Leaves ---------------------------------------------------------------------------------

class EmptyNode : public ViewNode {
public:
    Size sizeThatFits(const ProposedSize&, const Env&, LayoutPass&) const override { return {}; }
    // Adds no render node. A stack goes further and leaves such children out before it lays
    // anything out.
    void place(const Rect&, const ProposedSize&, const Env&, LayoutPass&, RenderNode&, const std::string&) const override {}
};

// An infinite offer is passed through as it is, so a stack that probes a shape with 0 and then
// infinity sees it as endlessly flexible.
double shapeLength(const std::optional<double>& v) { return v ? *v : kShapeIdealLength; }

// Draws a shape as a fill or a stroke. Placing resolves the paint, records the numbers that can
// animate and hashes the rest; the drawing closure then works from the presented frame, paint and
// shape data. The closure holds copies of what it needs, so the render node can outlive this view.
class ShapeViewNode : public ViewNode {
public:
    // A stroke is centred on the outline, half of it outside. A strokeBorder first insets the
    // outline by half the line width, so that the line's outer edge falls on the original outline.
    enum class Mode { fill, stroke, strokeBorder };
    ShapeViewNode(Shape shape, Mode mode, Paint paint, StrokeStyle style)
        : shape_(std::move(shape)), mode_(mode), paint_(std::move(paint)), style_(std::move(style)) {}

    Size sizeThatFits(const ProposedSize& p, const Env&, LayoutPass&) const override {
        return {shapeLength(p.width), shapeLength(p.height)};
    }
    void place(const Rect& bounds, const ProposedSize&, const Env& env, LayoutPass&, RenderNode& parent,
               const std::string& identity) const override {
        RenderNode& node = parent.addChild(identity, "/shape", bounds);
        node.target.shapeData = shape_.animatableData();
        ResolvedPaint paint = resolve(paint_, *env);
        node.target.paint = paint.data();
        // A shape that stays inside its frame reaches past it only by a stroke's half and the
        // smoothing of its edge (a pixel at most): a bar moving on a large shape damages little.
        if (shape_.staysInside())
            node.inkReach = (mode_ == Mode::stroke ? style_.lineWidth / 2 * 1.5 : 0) + 1;
        if (!shape_.isNull() && shape_.impl()->outlineBounds(bounds, node.target.shapeData)) node.inkOutline = shape_;
        {
            DrawHash key;
            // The key has to hold each captured value that changes the picture. A new style field
            // that affects drawing but is missing here would give two different pictures the same
            // key.
            key.add(kShapeContent).add(uint64_t(mode_)).add(style_.lineWidth).add(uint64_t(style_.lineCap));
            key.add(uint64_t(style_.lineJoin)).add(style_.miterLimit).add(style_.dash).add(style_.dashPhase);
            paint.hashInto(key);
            // The outline itself, for what its animatable data leaves out.
            const Path outline = shape_.path(bounds);
            for (const auto& e : outline.elements()) key.add(uint64_t(e.op)).add(e.p).add(e.c1).add(e.c2);
            node.contentKey = key.h;
        }
        // The outline is held through a shared pointer, so that the closure, which is const and
        // may be copied, can update one and the same outline from drawing to drawing.
        node.content = [shape = shape_, mode = mode_, base = paint, style = style_,
                        apart = !shape_.isNull() && shape_.impl()->fillsPiecesApart(),
                        kept = std::make_shared<KeptOutline>()](const DrawContext& dc, const RenderNode& n) {
            cairo_t* cr = dc.cr;
            ResolvedPaint paint = base.with(n.presented.paint);
            const Rect r = n.presented.frame;
            kept->update(r, n.presented.shapeData, [&] {
                Shape s = shape.withAnimatableData(n.presented.shapeData);
                if (mode == Mode::strokeBorder) s = s.inset(style.lineWidth / 2);
                return s.path(r);
            });
            const Path& outline = kept->path();
            // Without local damage both blocks below are skipped and the outline is drawn straight
            // to the context.
            const std::optional<LocalDamage> here = damageHere(dc);
            // Past its outline a stroke reaches half its width, further at a mitred corner (or a
            // square cap, which the floor holds).
            const double corner =
                mode != Mode::fill && style.lineJoin == LineJoin::miter ? kept->miterReach(style.miterLimit) : 1;
            const double strokeReach = style.lineWidth / 2 * std::max(corner, 1.5);
            // A small change inside a large shape (the spectrum's bars on the notch's body): where
            // no edge comes near the damage, a stroke draws nothing there and a fill covers it
            // whole or not at all, so a rectangle gives the outline's pixels for less.
            if (here) {
                // A stroke's ink lies within half its width of the outline (further at a mitred
                // corner or a square cap) and the rasteriser's tolerance: judged closely, a line
                // framing the body passes a pixel from bars near its end.
                const double half =
                    style.lineWidth / 2 * std::max(corner, style.lineCap == LineCap::square ? std::sqrt(2.0) : 1.0);
                // With Cairo's default tolerance of 0.1 a stroke's margin is a quarter of a pixel.
                // A fill asks for two pixels, because the rectangles filled below grow by one
                // pixel on each side and must still not touch an edge.
                const double reach =
                    mode == Mode::fill ? 2 * here->pixel : half + (cairo_get_tolerance(cr) + 0.15) * here->pixel;
                if (!outline.passesNear(here->rects, reach, mode != Mode::fill)) {
                    if (mode != Mode::fill) return;
                    cairo_new_path(cr);
                    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
                    LocalDamage::Rects inside;
                    bool appended = false;
                    for (const Rect& d : here->rects) {
                        // As no edge is near, the middle of a damaged rectangle answers for all of
                        // it. When the kept outline cannot tell, Cairo tests the real path, which
                        // is appended once, at the first rectangle that needs it.
                        std::optional<bool> in = kept->contains({d.midX(), d.midY()}, 2 * here->pixel);
                        if (!in) {
                            if (!std::exchange(appended, true)) outline.appendTo(cr);
                            in = cairo_in_fill(cr, d.midX(), d.midY());
                        }
                        if (*in) inside.push_back(d);
                    }
                    // Drops the path used for the test, to which the rectangles below would
                    // otherwise be added.
                    cairo_new_path(cr);
                    if (inside.empty()) return;
                    // Each rectangle grows by a pixel on every side, so that its soft edges fall
                    // outside the damage instead of on its border: 10 wide becomes 12 with a pixel
                    // of 1.
                    LocalDamage::Rects covered;
                    for (const Rect& d : inside)
                        covered.push_back({d.minX() - here->pixel, d.minY() - here->pixel, d.width() + 2 * here->pixel,
                                           d.height() + 2 * here->pixel});
                    paint.apply(cr, r);
                    // An opaque colour over whole pixels is those pixels written (the body's black
                    // under the bars, a frame's one fill of it).
                    if (fillOpaqueRects(cr, covered)) return;
                    // All rectangles go into one path and one fill. Under the winding rule an area
                    // where two of them overlap is painted once, which matters for a translucent
                    // paint.
                    for (const Rect& d : covered) cairo_rectangle(cr, d.minX(), d.minY(), d.width(), d.height());
                    cairo_fill(cr);
                    return;
                }
            }
            if (here) {
                // Cut by the damage's edge, a curve is drawn a little differently than whole (a
                // level here and there along the cut): such a shape comes from a layer of its
                // own, kept while it stays the same (the body and its outline around the
                // spectrum's bars). One wholly inside the damage is drawn as it is.
                const Rect b = kept->bounds();
                // The pixel added to the reach leaves room for the smoothed edge. A fill has no
                // reach of its own beyond that.
                const double out = (mode == Mode::fill ? 0 : strokeReach) + here->pixel;
                const Rect ink{b.minX() - out, b.minY() - out, b.width() + 2 * out, b.height() + 2 * out};
                // One damaged rectangle has to hold all of the ink. Several that cover it between
                // them do not count, since each of their edges would still cut the curve.
                const bool within = std::any_of(here->rects.begin(), here->rects.end(), [&](const Rect& d) {
                    return d.minX() <= ink.minX() && d.minY() <= ink.minY() && ink.maxX() <= d.maxX() &&
                           ink.maxY() <= d.maxY();
                });
                if (!within) {
                    // This key is stricter than the node's content key: style, colours, frame and
                    // outline go in by their exact values, so that a layer is taken again just for
                    // the same drawing in the same place.
                    DrawHash key;
                    key.add(kShapeContent).add(uint64_t(mode)).addExactly(style.lineWidth).add(uint64_t(style.lineCap));
                    key.add(uint64_t(style.lineJoin)).addExactly(style.miterLimit).addExactly(style.dashPhase);
                    for (double d : style.dash) key.addExactly(d);
                    paint.hashInto(key);
                    // The call above covers the kind and the gradient's geometry; here the colours
                    // and stop locations go in once more by their exact values.
                    paint.eachDatum([&](double d) { key.addExactly(d); });
                    key.addExactly(r.minX()).addExactly(r.minY()).addExactly(r.width()).addExactly(r.height());
                    key.add(kept->exactHash());
                    // Captures the locals of this call by reference, so it has to be run before
                    // paintFromKeptLayer returns and must not be stored.
                    auto draw = [&](cairo_t* layer) { drawOutline(layer, outline, paint, r, mode, style, apart); };
                    // When no layer can be used, control falls through to the direct drawing
                    // below, which gives the shape without one.
                    if (paintFromKeptLayer(dc, ink, key.h, draw)) return;
                }
            }
            drawOutline(cr, outline, paint, r, mode, style, apart);
        };
    }

    // Shared by the direct drawing and the kept layer, so both make the same picture. It takes
    // everything as arguments and first clears whatever path the context still holds.
    static void drawOutline(cairo_t* cr, const Path& outline, const ResolvedPaint& paint, const Rect& r, Mode mode,
                            const StrokeStyle& style, bool apart) {
        cairo_new_path(cr);
        if (mode == Mode::fill && apart) {
            paint.apply(cr, r);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            const auto& elements = outline.elements();
            // Fills each piece, from one move to the next, by itself. The loop runs one step past
            // the last element to close the final piece: nine elements with moves at 0 and 5 are
            // filled as 0 to 5 and 5 to 9. Filling also clears the path, so pieces do not pile up,
            // and an empty outline never enters the loop.
            for (size_t from = 0, i = 1; i <= elements.size(); ++i)
                if (i == elements.size() || elements[i].op == Path::Op::move) {
                    outline.appendTo(cr, from, i);
                    cairo_fill(cr);
                    from = i;
                }
            return;
        }
        outline.appendTo(cr);
        paint.apply(cr, r);
        if (mode == Mode::fill) {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
            return;
        }
        cairo_set_line_width(cr, style.lineWidth);
        cairo_set_line_cap(cr, style.lineCap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                               : style.lineCap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                  : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, style.lineJoin == LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                                : style.lineJoin == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                    : CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, style.miterLimit);
        // An empty dash list has a count of 0, which Cairo takes as a solid line.
        cairo_set_dash(cr, style.dash.data(), int(style.dash.size()), style.dashPhase);
        cairo_stroke(cr);
        // The dash is part of the context's state, so it is turned off again for whatever is
        // stroked next.
        cairo_set_dash(cr, nullptr, 0, 0);
    }

private:
    Shape shape_;
    Mode mode_;
    Paint paint_;
    StrokeStyle style_;
};

// The environment keeps the font apart from the other text settings. Measuring, guides and drawing
// all join them here, so that they work with one and the same style.
TextStyle textStyleOf(const EnvironmentValues& env) {
    TextStyle s = env.text;
    s.font = env.font;
    return s;
}

// An infinite offer counts as no width, and the text is then measured without a limit.
std::optional<double> textWidth(const ProposedSize& p) { return finite(p.width) ? p.width : std::nullopt; }

// Measures and draws through the shared text engine. The size, the baselines and the drawing
// closure hand it the same text, style, width and spans, which is what makes the drawn lines fall
// where they were measured.
class TextNode : public ViewNode {
public:
    // A run's place in the text, with its own paint and font.
    struct Run {
        // The start and end are byte offsets into the joined text, the end exclusive.
        TextRunSpan span;
        // Without a paint the run takes the foreground of the whole text.
        std::optional<Paint> foreground;
    };
    explicit TextNode(std::string text, std::vector<Run> runs = {}) : text_(std::move(text)), runs_(std::move(runs)) {
        // The spans keep the order and number of the runs, because drawing looks up a run's paint
        // by the index of its span.
        for (const Run& r : runs_) spans_.push_back(r.span);
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass&) const override {
        return TextEngine::shared().measure(text_, textStyleOf(*env), textWidth(p), spans_).size;
    }
    std::optional<double> explicitGuide(GuideKey key, Size, const ProposedSize& p, const Env& env,
                                        LayoutPass&) const override {
        // Text answers for its two baselines alone. For any other guide it returns nothing, and
        // LayoutPass::guide() falls back to the default place.
        if (key.horizontal) return std::nullopt;
        auto m = TextEngine::shared().measure(text_, textStyleOf(*env), textWidth(p), spans_);
        if (key.id == VerticalAlignment::firstTextBaseline.id) return m.firstBaseline;
        if (key.id == VerticalAlignment::lastTextBaseline.id) return m.lastBaseline;
        return std::nullopt;
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass&, RenderNode& parent,
               const std::string& identity) const override {
        // An empty text adds no node, although it has been measured and may still take up room.
        if (text_.empty()) return;
        // With a content transition a changed text is a new node: the old one leaves as the new comes.
        const ContentTransition& ct = env->contentTransition;
        bool keyed = ct.kind == ContentTransition::Kind::numericText || ct.kind == ContentTransition::Kind::opacity;
        // Going from 9 to 10 gives the identities /text=9 and /text=10 after the parent's part.
        // Without such a transition both are /text, and the one node just changes its content.
        RenderNode& node = parent.addChild(identity + (keyed ? "/text=" + text_ : "/text"), bounds);
        if (ct.kind == ContentTransition::Kind::numericText) {
            // The distance is a share of the text's own height: a text 20 high moves by 12.
            // Counting down flips the sign, so old and new swap directions.
            double rise = bounds.height() * 0.6 * (ct.countsDown ? -1 : 1);
            node.transition = Transition::asymmetric(Transition::offset(0, rise).combined(Transition::opacity()),
                                                     Transition::offset(0, -rise).combined(Transition::opacity()));
        } else if (keyed) {
            node.transition = Transition::opacity();
        }
        ResolvedPaint paint = resolve(env->resolvedForeground(), *env);
        node.target.paint = paint.data();
        {
            const TextStyle style = textStyleOf(*env);
            // Whatever decides the glyphs and their layout goes into the key. A missing line limit
            // or width is hashed as -1.
            DrawHash key;
            key.add(kTextContent)
                .add(text_)
                .add(style.font.size)
                .add(uint64_t(style.font.weight))
                .add(uint64_t(style.font.design));
            key.add(uint64_t(style.font.monospacedDigits)).add(uint64_t(style.font.italic)).add(style.tracking);
            key.add(style.lineSpacing).add(uint64_t(style.lineLimit.value_or(-1))).add(uint64_t(style.truncation));
            key.add(uint64_t(style.alignment)).add(uint64_t(style.strikethrough)).add(uint64_t(style.uppercase));
            key.add(style.minimumScaleFactor).add(textWidth(p).value_or(-1));
            for (const Run& r : runs_) {
                key.add(uint64_t(r.span.start)).add(uint64_t(r.span.end));
                if (const auto& f = r.span.font) {
                    key.add(f->size).add(uint64_t(f->weight)).add(uint64_t(f->design));
                    key.add(uint64_t(f->monospacedDigits)).add(uint64_t(f->italic));
                }
                if (r.foreground) resolve(*r.foreground, *env).hashInto(key);
            }
            node.contentKey = paint.hashInto(key).h;
        }
        if (runs_.empty()) {
            // The width is the one the text was measured with, not that of the presented frame, so
            // the line breaks hold still while the frame animates.
            node.content = [text = text_, style = textStyleOf(*env), width = textWidth(p), paint](const DrawContext& dc,
                                                                                                  const RenderNode& n) {
                paint.with(n.presented.paint).apply(dc.cr, n.presented.frame);
                TextEngine::shared().draw(dc.cr, text, style, width, n.presented.frame.origin);
            };
            return;
        }
        // Runs of their own paint keep it; the others take the text's, across the whole text.
        std::vector<std::optional<ResolvedPaint>> own;
        // Kept in the order of the runs. These paints are drawn as resolved here; the presented
        // values that animate reach just the text's own paint.
        for (const Run& r : runs_)
            own.push_back(r.foreground ? std::optional(resolve(*r.foreground, *env)) : std::nullopt);
        node.content = [text = text_, spans = spans_, own = std::move(own), style = textStyleOf(*env),
                        width = textWidth(p), paint](const DrawContext& dc, const RenderNode& n) {
            const ResolvedPaint base = paint.with(n.presented.paint);
            // The engine calls back for the paint of each part. A run with its own paint spreads a
            // gradient over its own bounds, while the others share one gradient over the whole
            // frame, so it continues from run to run.
            TextEngine::shared().draw(dc.cr, text, style, width, n.presented.frame.origin, spans,
                                      [&](size_t run, const Rect& bounds) {
                                          if (run < own.size() && own[run])
                                              own[run]->apply(dc.cr, bounds);
                                          else
                                              base.apply(dc.cr, n.presented.frame);
                                      });
        };
    }

private:
    std::string text_;
    std::vector<Run> runs_;
    TextRunSpans spans_;
};

}  // namespace

// Shows a bitmap if there is one and the named symbol otherwise. A bitmap is drawn with its own
// colours; a symbol takes the foreground, the palette or its multicolour value.
class ImageNode : public ViewNode {
public:
    ImageNode(std::string symbol, Bitmap bitmap, bool resizable)
        : symbol_(std::move(symbol)), bitmap_(std::move(bitmap)), resizable_(resizable) {}
    // Makes a new node instead of changing this one, which other views may share.
    std::shared_ptr<ImageNode> resized() const { return std::make_shared<ImageNode>(symbol_, bitmap_, true); }

    // A symbol counts as a square with the side of the font size, so a font of 16 gives 16 by 16.
    Size natural(const EnvironmentValues& env) const {
        if (!bitmap_.isNull()) return bitmap_.pointSize();
        return {env.font.size, env.font.size};
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass&) const override {
        Size n = natural(*env);
        if (!resizable_) return n;
        // Each dimension stands alone and the proportions are not kept: an image of 20 by 20
        // offered a width of 100 and no height becomes 100 by 20.
        return {p.width.value_or(n.width), p.height.value_or(n.height)};
    }
    void place(const Rect& bounds, const ProposedSize&, const Env& env, LayoutPass&, RenderNode& parent,
               const std::string& identity) const override {
        // With the replace effect the symbol's name is part of the identity, so another name makes
        // another node and both go through the transition set below. A bitmap keeps the plain
        // identity.
        const bool replaces = bitmap_.isNull() && env->contentTransition.kind == ContentTransition::Kind::symbolReplace;
        RenderNode& node = parent.addChild(identity + (replaces ? "/image=" + symbol_ : "/image"), bounds);
        // The replace effect runs by itself, with or without an animated change.
        if (replaces)
            node.transition = Transition::scale(0.3).combined(Transition::opacity()).animation(Animation::spring(0.3, 0.85));
        if (!bitmap_.isNull()) {
            node.contentKey = DrawHash{}.add(kBitmapContent).add(bitmap_.id()).h;
            node.content = [bitmap = bitmap_](const DrawContext& dc, const RenderNode& n) {
                const Rect& r = n.presented.frame;
                // A side of zero would make the scale below zero, and Cairo puts a context with
                // such a matrix into an error state that stops later drawing.
                if (r.isEmpty()) return;
                cairo_t* cr = dc.cr;
                cairo_save(cr);
                // The clip is what bounds the picture: the paint call below covers everything it
                // may, and the padded pattern continues past the bitmap's edges.
                cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
                cairo_clip(cr);
                cairo_translate(cr, r.minX(), r.minY());
                // A bitmap drawn at a device scale measures its pixels over that scale.
                double sx = 1, sy = 1;
                cairo_surface_get_device_scale(bitmap.surface(), &sx, &sy);
                // A bitmap of 200 pixels at a device scale of 2 is 100 units wide, so a frame 50
                // wide gives 50 * 2 / 200 = 0.5.
                cairo_scale(cr, r.width() * sx / bitmap.width(), r.height() * sy / bitmap.height());
                cairo_set_source_surface(cr, bitmap.surface(), 0, 0);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                // Padding repeats the edge pixels, so the filter does not mix in transparency and
                // fade the borders of a scaled bitmap.
                cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                cairo_paint(cr);
                cairo_restore(cr);
            };
            return;
        }
        Paint paint = env->resolvedForeground();
        // Just the first colour of the palette is used. An empty palette leaves the foreground in
        // place.
        if (env->symbolRenderingMode == SymbolRenderingMode::palette && !env->palette.empty()) paint = env->palette.front();
        // A symbol without a multicolour value keeps the foreground chosen above.
        if (env->symbolRenderingMode == SymbolRenderingMode::multicolor) {
            if (auto c = symbolMulticolor(symbol_)) paint = Color(c->r, c->g, c->b, c->a);
        }
        ResolvedPaint resolved = resolve(paint, *env);
        node.target.paint = resolved.data();
        {
            DrawHash key;
            key.add(kSymbolContent).add(symbol_).add(uint64_t(env->font.weight));
            node.contentKey = resolved.hashInto(key).h;
        }
        node.content = [name = symbol_, weight = env->font.weight, resolved](const DrawContext& dc, const RenderNode& n) {
            resolved.with(n.presented.paint).apply(dc.cr, n.presented.frame);
            drawSymbol(dc.cr, name, n.presented.frame, weight, dc.deviceScale);
        };
    }

private:
    std::string symbol_;
    Bitmap bitmap_;
    bool resizable_;
};

namespace {

class SpacerNode : public ViewNode {
public:
    // A minimum given by the caller may be 0, which lets the spacer close up fully; the default
    // applies when there is none.
    explicit SpacerNode(std::optional<double> minLength) : min_(minLength.value_or(kDefaultSpacerLength)) {}
    Size sizeThatFits(const ProposedSize& p, const Env&, LayoutPass&) const override {
        // Used where a spacer is measured by something other than a stack. Here an infinite offer
        // gives the minimum, while StackNode sizes its spacers itself and lets them take infinity.
        auto len = [&](const std::optional<double>& v) { return finite(v) ? std::max(min_, *v) : min_; };
        return {len(p.width), len(p.height)};
    }
    void place(const Rect&, const ProposedSize&, const Env&, LayoutPass&, RenderNode&, const std::string&) const override {}
    bool isSpacer() const override { return true; }
    // StackNode reads this value without a check wherever isSpacer() is true, so a node that
    // answers true there has to return a length here.
    std::optional<double> spacerMinLength() const override { return min_; }

private:
    double min_;
};

class DividerNode : public ViewNode {
public:
    Size sizeThatFits(const ProposedSize& p, const Env&, LayoutPass&) const override {
        // Outside a stack a divider is a horizontal line as wide as the offer. StackNode does not
        // ask for this size; it lays the line across its own axis.
        return {finite(p.width) ? *p.width : 0, 1};
    }
    void place(const Rect& bounds, const ProposedSize&, const Env& env, LayoutPass&, RenderNode& parent,
               const std::string& identity) const override {
        RenderNode& node = parent.addChild(identity, "/divider", bounds);
        ResolvedPaint paint = resolve(Color::quaternary, *env);
        {
            DrawHash key;
            node.contentKey = paint.hashInto(key.add(kDividerContent)).h;
        }
        node.content = [paint](const DrawContext& dc, const RenderNode& n) {
            const Rect& r = n.presented.frame;
            paint.apply(dc.cr, r);
            cairo_rectangle(dc.cr, r.minX(), r.minY(), r.width(), r.height());
            cairo_fill(dc.cr);
        };
    }
    bool isDivider() const override { return true; }
};

// Hands drawing over to a function of the caller. No content key is set, since there is nothing in
// a function that could be hashed.
class CanvasNode : public ViewNode {
public:
    explicit CanvasNode(std::function<void(cairo_t*, Size)> f) : f_(std::move(f)) {}
    Size sizeThatFits(const ProposedSize& p, const Env&, LayoutPass&) const override {
        return {shapeLength(p.width), shapeLength(p.height)};
    }
    void place(const Rect& bounds, const ProposedSize&, const Env&, LayoutPass&, RenderNode& parent,
               const std::string& identity) const override {
        RenderNode& node = parent.addChild(identity, "/canvas", bounds);
        node.content = [f = f_](const DrawContext& dc, const RenderNode& n) {
            const Rect& r = n.presented.frame;
            // The function draws from 0, 0 in its own space and cannot paint outside its size,
            // wherever the frame lies.
            cairo_translate(dc.cr, r.minX(), r.minY());
            cairo_rectangle(dc.cr, 0, 0, r.width(), r.height());
            cairo_clip(dc.cr);
            f(dc.cr, r.size);
        };
    }

private:
    std::function<void(cairo_t*, Size)> f_;
};

// ---- Stacks ---------------------------------------------------------------------------------

class StackNode : public ViewNode {
public:
    StackNode(Axis axis, GuideKey alignment, Spacing spacing, Views children)
        : axis_(axis), alignment_(alignment), spacing_(spacing) {
        // Empty views take no place in a stack, not even spacing.
        for (auto& c : children)
            if (!dynamic_cast<const EmptyNode*>(c.node().get())) children_.push_back(std::move(c));
    }

    struct Layout {
        // The three lists run parallel to the children. The offers are kept because guides and
        // placing must use the very offer a child was measured with.
        std::vector<ProposedSize> proposals;
        std::vector<Size> sizes;
        // Measured from the top left corner of the stack.
        std::vector<Point> origins;
        Size size;
        // How far the shared alignment line lies from the stack's top in a row, or from its left
        // edge in a column.
        double crossGuide = 0;
    };

    // Measuring, the guides and placing ask for the same layouts: each is worked out once a pass.
    const Layout& compute(const ProposedSize& p, const Env& env, LayoutPass& pass) const {
        // The result belongs to the pass, so the reference must not be kept beyond it.
        return pass.layout<Layout>(this, env, p, [&] { return workOut(p, env, pass); });
    }
    // Works in lengths along and across the axis, so one method serves rows and columns. It sets
    // the gaps, then sizes the children along the axis, then lines up their guides across it and
    // sums up the stack's own size.
    Layout workOut(const ProposedSize& p, const Env& env, LayoutPass& pass) const {
        const bool h = axis_ == Axis::horizontal;
        auto along = [&](const ProposedSize& q) { return h ? q.width : q.height; };
        auto across = [&](const ProposedSize& q) { return h ? q.height : q.width; };
        auto make = [&](std::optional<double> a, std::optional<double> c) {
            return h ? ProposedSize{a, c} : ProposedSize{c, a};
        };
        auto alongOf = [&](Size s) { return h ? s.width : s.height; };
        auto acrossOf = [&](Size s) { return h ? s.height : s.width; };

        const size_t n = children_.size();
        Layout out;
        out.proposals.resize(n);
        out.sizes.resize(n);
        out.origins.resize(n);
        std::vector<double> gaps(n, 0);
        double totalGap = 0;
        // Each gap lies before its child, so the first stays 0. Three plain children have gaps of
        // 8 and 8; with a spacer in the middle both are 0, unless the caller set a spacing, which
        // applies next to spacers too.
        for (size_t i = 1; i < n; ++i) {
            bool spacerNext = children_[i - 1].node()->isSpacer() || children_[i].node()->isSpacer();
            gaps[i] = spacing_ ? *spacing_ : (spacerNext ? 0 : kDefaultSpacing);
            totalGap += gaps[i];
        }
        // Records the offer along with measuring, since guides and placing read it later. The
        // flexibility probes further down go to the pass directly and so leave the recorded offers
        // alone.
        auto measureChild = [&](size_t i, ProposedSize q) {
            out.proposals[i] = q;
            const ViewNode& c = *children_[i].node();
            if (c.isDivider()) {
                // A divider is one point along the stack and spans it across.
                auto a = across(q);
                // Without a bounded offer across, the line gets no length and adds nothing to the
                // stack's extent.
                double len = finite(a) ? *a : 0;
                return h ? Size{1, len} : Size{len, 1};
            }
            if (c.isSpacer()) {
                // Offered infinity a spacer takes it, so a stack holding one counts as flexible to
                // the stack around it; offered nothing it keeps its minimum.
                double m = *c.spacerMinLength();
                auto a = along(q);
                double len = finite(a) ? std::max(m, *a) : (a ? infinity : m);
                return h ? Size{len, 0} : Size{0, len};
            }
            return pass.measure(c, q, env);
        };

        // With no offer along the axis there is nothing to share out: each child is asked for its
        // ideal length.
        if (!along(p)) {
            for (size_t i = 0; i < n; ++i) out.sizes[i] = measureChild(i, make(std::nullopt, across(p)));
        } else {
            // Least flexible first, within each priority from the highest; each child is offered an
            // equal share of what the children before it left.
            std::vector<double> minLen(n), flex(n);
            // Probes each child with an offer of 0 and of infinity. The difference is how flexible
            // it is: a text that can be 20 to 100 long gets 80, a fixed frame 0. The pass caches
            // both answers, so repeated layouts cost little.
            for (size_t i = 0; i < n; ++i) {
                const ViewNode& c = *children_[i].node();
                if (c.isSpacer()) {
                    minLen[i] = *c.spacerMinLength();
                    flex[i] = infinity;
                    continue;
                }
                if (c.isDivider()) {
                    minLen[i] = 1;
                    flex[i] = 0;
                    continue;
                }
                minLen[i] = alongOf(pass.measure(c, make(0.0, across(p)), env));
                flex[i] = alongOf(pass.measure(c, make(infinity, across(p)), env)) - minLen[i];
            }
            // Spacers take what the others leave (their minimum kept for them), as on the platform.
            auto prio = [&](size_t i) {
                // Puts spacers in the last group, whatever priority other children have.
                const ViewNode& c = *children_[i].node();
                return c.isSpacer() ? -infinity : c.priority();
            };
            std::vector<size_t> order(n);
            std::iota(order.begin(), order.end(), 0);
            // The sort is stable, so children that are equally flexible are served in the order
            // they were given.
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                if (prio(a) != prio(b)) return prio(a) > prio(b);
                return flex[a] < flex[b];
            });
            // Gaps come off first: an offer of 100 for two plain children leaves 92. An offer
            // smaller than the gaps leaves 0, not a negative length.
            double remaining = std::max(0.0, *along(p) - totalGap);
            // One round for each group of equal priority. What a group leaves is carried to the
            // next in remaining, while share counts down inside the group.
            for (size_t g = 0; g < n;) {
                size_t end = g;
                while (end < n && prio(order[end]) == prio(order[g])) ++end;
                double reserved = 0;
                // The minimums of all later groups are held back, so that a greedy child of high
                // priority cannot squeeze the others below them as long as the room suffices.
                for (size_t k = end; k < n; ++k) reserved += minLen[order[k]];
                double share = remaining - reserved;
                size_t left = end - g;
                // Serving the least flexible first lets the others use what it leaves. With 90 for
                // three children each is due 30; if the first takes 20, the other two are offered
                // 70 / 2 = 35.
                for (size_t k = g; k < end; ++k, --left) {
                    size_t i = order[k];
                    double offer = std::max(0.0, share / double(left));
                    Size s = measureChild(i, make(offer, across(p)));
                    out.sizes[i] = s;
                    share -= alongOf(s);
                    remaining -= alongOf(s);
                }
                g = end;
            }
        }

        // Cross axis: align the children's guides on one line.
        std::vector<double> guides(n);
        // The largest extent before the alignment line and the largest after it. Heights of 20 and
        // 30 with guides at 10 and 5 give 10 and 25, so the stack is 35 high and the second child
        // starts at 5. They start at minus infinity because guides may be negative.
        double maxGuide = -infinity, maxRest = -infinity;
        for (size_t i = 0; i < n; ++i) {
            // Spacers and dividers were sized by the stack itself, so the default guide of that
            // size is used without asking the node.
            guides[i] = children_[i].node()->isSpacer() || children_[i].node()->isDivider() ? defaultGuide(alignment_, out.sizes[i])
                                                         : pass.guide(*children_[i].node(), alignment_, out.sizes[i],
                                                                      out.proposals[i], env);
            maxGuide = std::max(maxGuide, guides[i]);
            maxRest = std::max(maxRest, acrossOf(out.sizes[i]) - guides[i]);
        }
        // Without children the minus infinities would end up in the stack's size.
        if (n == 0) maxGuide = maxRest = 0;
        double pos = 0;
        for (size_t i = 0; i < n; ++i) {
            pos += gaps[i];
            double c = maxGuide - guides[i];
            out.origins[i] = h ? Point{pos, c} : Point{c, pos};
            pos += alongOf(out.sizes[i]);
        }
        double crossSize = maxGuide + maxRest;
        out.size = h ? Size{pos, crossSize} : Size{crossSize, pos};
        out.crossGuide = maxGuide;
        return out;
    }

    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        return compute(p, env, pass).size;
    }
    std::optional<double> explicitGuide(GuideKey key, Size, const ProposedSize& p, const Env& env,
                                        LayoutPass& pass) const override {
        if (children_.empty()) return std::nullopt;
        const bool h = axis_ == Axis::horizontal;
        const Layout& l = compute(p, env, pass);
        if (key.horizontal == alignment_.horizontal && key.id == alignment_.id) {
            // Only a child's own guide makes the stack's explicit; plain edges and centres stay
            // the stack's defaults, so padding around a stack does not move its content.
            for (size_t i = 0; i < children_.size(); ++i)
                if (children_[i].node()->explicitGuide(key, l.sizes[i], l.proposals[i], env, pass)) return l.crossGuide;
            return std::nullopt;
        }
        // For guides other than the stack's own, just the text baselines are looked up: the first
        // from the first child and the last from the last child, each moved by where that child
        // lies in the stack.
        bool baseline = !key.horizontal && (key.id == VerticalAlignment::firstTextBaseline.id ||
                                            key.id == VerticalAlignment::lastTextBaseline.id);
        if (!baseline) return std::nullopt;
        (void)h;
        size_t i = key.id == VerticalAlignment::lastTextBaseline.id && !key.horizontal ? children_.size() - 1 : 0;
        double g = pass.guide(*children_[i].node(), key, l.sizes[i], l.proposals[i], env);
        return g + (key.horizontal ? l.origins[i].x : l.origins[i].y);
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        // Finds the layout from measuring, provided the offer is the same one. With another offer
        // the positions would belong to a stack of another size than the bounds.
        const Layout& l = compute(p, env, pass);
        for (size_t i = 0; i < children_.size(); ++i) {
            Rect r{bounds.minX() + l.origins[i].x, bounds.minY() + l.origins[i].y, l.sizes[i].width, l.sizes[i].height};
            children_[i].node()->place(r, l.proposals[i], env, pass, parent, identity + "/" + std::to_string(i));
        }
    }

private:
    Axis axis_;
    GuideKey alignment_;
    Spacing spacing_;
    Views children_;
};

// Lays its children over each other. Every child gets the full offer, and the children are lined
// up on one horizontal and one vertical guide.
class ZStackNode : public ViewNode {
public:
    ZStackNode(Alignment alignment, Views children) : alignment_(alignment), children_(std::move(children)) {}
    struct Layout {
        std::vector<Size> sizes;
        std::vector<Point> origins;
        Size size;
        // Where the two shared alignment lines lie, from the left and the top of the stack.
        double hGuide = 0, vGuide = 0;
    };
    const Layout& compute(const ProposedSize& p, const Env& env, LayoutPass& pass) const {
        return pass.layout<Layout>(this, env, p, [&] { return workOut(p, env, pass); });
    }
    Layout workOut(const ProposedSize& p, const Env& env, LayoutPass& pass) const {
        Layout l;
        const size_t n = children_.size();
        l.sizes.resize(n);
        l.origins.resize(n);
        std::vector<double> hg(n), vg(n);
        // For each axis the largest extent before the alignment line and the largest after it. The
        // zeros stand for a stack without children.
        double mh = 0, rh = 0, mv = 0, rv = 0;
        GuideKey hk = GuideKey::of(alignment_.horizontal), vk = GuideKey::of(alignment_.vertical);
        for (size_t i = 0; i < n; ++i) {
            const ViewNode& c = *children_[i].node();
            l.sizes[i] = pass.measure(c, p, env);
            hg[i] = pass.guide(c, hk, l.sizes[i], p, env);
            vg[i] = pass.guide(c, vk, l.sizes[i], p, env);
            // The first child replaces the zeros, so that guides which are all negative are not
            // held at 0.
            if (i == 0) mh = hg[i], rh = l.sizes[i].width - hg[i], mv = vg[i], rv = l.sizes[i].height - vg[i];
            mh = std::max(mh, hg[i]), rh = std::max(rh, l.sizes[i].width - hg[i]);
            mv = std::max(mv, vg[i]), rv = std::max(rv, l.sizes[i].height - vg[i]);
        }
        for (size_t i = 0; i < n; ++i) l.origins[i] = {mh - hg[i], mv - vg[i]};
        // Widths of 40 and 100 with centred guides at 20 and 50 give 50 before the line and 50
        // after it: the stack is 100 wide and the first child starts at 30.
        l.size = {mh + rh, mv + rv};
        l.hGuide = mh, l.vGuide = mv;
        return l;
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        return compute(p, env, pass).size;
    }
    std::optional<double> explicitGuide(GuideKey key, Size, const ProposedSize& p, const Env& env,
                                        LayoutPass& pass) const override {
        if (children_.empty()) return std::nullopt;
        const Layout& l = compute(p, env, pass);
        if ((key.horizontal && key.id == alignment_.horizontal.id) ||
            (!key.horizontal && key.id == alignment_.vertical.id)) {
            // As in StackNode, the guide becomes explicit if a child sets it itself; otherwise the
            // parent uses the default for the stack's size.
            for (size_t i = 0; i < children_.size(); ++i)
                if (children_[i].node()->explicitGuide(key, l.sizes[i], p, env, pass))
                    return key.horizontal ? l.hGuide : l.vGuide;
            return std::nullopt;
        }
        if (key.horizontal || (key.id != VerticalAlignment::firstTextBaseline.id &&
                               key.id != VerticalAlignment::lastTextBaseline.id))
            return std::nullopt;
        // The first child answers for both baselines, as the children lie over each other and none
        // of them is the last line.
        double g = pass.guide(*children_[0].node(), key, l.sizes[0], p, env);
        return g + (key.horizontal ? l.origins[0].x : l.origins[0].y);
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        const Layout& l = compute(p, env, pass);
        for (size_t i = 0; i < children_.size(); ++i) {
            Rect r{bounds.minX() + l.origins[i].x, bounds.minY() + l.origins[i].y, l.sizes[i].width, l.sizes[i].height};
            children_[i].node()->place(r, p, env, pass, parent, identity + "/" + std::to_string(i));
        }
    }

private:
    Alignment alignment_;
    Views children_;
};

// ---- Single-child layout modifiers ------------------------------------------------------------

class FrameNode : public Wrapper {
public:
    FrameNode(View child, std::optional<double> w, std::optional<double> h, Alignment a)
        : Wrapper(std::move(child)), w_(w), h_(h), a_(a) {}
    // A set dimension replaces the offer; the other one passes through to the child.
    ProposedSize childProposal(const ProposedSize& p) const override {
        return {w_ ? w_ : p.width, h_ ? h_ : p.height};
    }
    // A set dimension is reported whatever the child took: a child 80 wide in a frame of 50 counts
    // as 50 for the parent and is aligned on that.
    Size ownSize(const ProposedSize&, Size c) const override { return {w_.value_or(c.width), h_.value_or(c.height)}; }
    Point childOrigin(Size own, Size cs, const ProposedSize&, const Env& env, LayoutPass& pass,
                      const ProposedSize& cp) const override {
        return aligned(a_, own, cs, cp, env, pass);
    }
    double priority() const override { return Wrapper::priority(); }
    // A spacer inside a frame has to be measured as a frame. If this were true, the stack would
    // size it by its minimum length and ignore the frame.
    bool isSpacer() const override { return false; }

private:
    std::optional<double> w_, h_;
    Alignment a_;
};

class FlexFrameNode : public Wrapper {
public:
    FlexFrameNode(View child, FlexFrame f) : Wrapper(std::move(child)), f_(f) {}
    // The lower bound is applied last, so it wins if the two cross: a lower bound of 50 and an
    // upper one of 30 give 50. A missing offer stays missing.
    static std::optional<double> clampTo(std::optional<double> v, std::optional<double> lo, std::optional<double> hi) {
        if (!v) return v;
        double x = *v;
        if (hi) x = std::min(x, *hi);
        if (lo) x = std::max(x, *lo);
        return x;
    }
    // The ideal lengths step in just where nothing is offered.
    ProposedSize withIdeal(const ProposedSize& p) const {
        return {p.width ? p.width : f_.idealWidth, p.height ? p.height : f_.idealHeight};
    }
    ProposedSize childProposal(const ProposedSize& p) const override {
        ProposedSize q = withIdeal(p);
        return {clampTo(q.width, f_.minWidth, f_.maxWidth), clampTo(q.height, f_.minHeight, f_.maxHeight)};
    }
    // The child's own length stands if there are no bounds. A child of 30 offered 100 grows to 100
    // under an infinite maximum; offered 10 with a minimum of 20 it counts as 20. Without an offer
    // the child's length is merely kept within the bounds.
    static double axis(double child, std::optional<double> proposed, std::optional<double> lo, std::optional<double> hi) {
        if (!lo && !hi) return child;
        double v = child;
        // As the platform does: a minimum takes the offer down to itself, a maximum up to the offer.
        if (lo) v = std::max(*lo, proposed ? std::min(v, *proposed) : v);
        if (hi) v = std::min(*hi, proposed ? std::max(v, *proposed) : v);
        return v;
    }
    Size ownSize(const ProposedSize& p, Size c) const override {
        // Starts from the same offer as childProposal(), ideal lengths included, so that the
        // frame's size and the child's agree.
        ProposedSize q = withIdeal(p);
        return {axis(c.width, q.width, f_.minWidth, f_.maxWidth), axis(c.height, q.height, f_.minHeight, f_.maxHeight)};
    }
    Point childOrigin(Size own, Size cs, const ProposedSize&, const Env& env, LayoutPass& pass,
                      const ProposedSize& cp) const override {
        return aligned(f_.alignment, own, cs, cp, env, pass);
    }
    bool isSpacer() const override { return false; }

private:
    FlexFrame f_;
};

// Missing and infinite offers stay as they are, so a padded view can still be probed for its ideal
// size and flexibility. Others stop at 0: 10 less 16 gives 0.
std::optional<double> shrink(const std::optional<double>& v, double by) {
    if (!v || !std::isfinite(*v)) return v;
    return std::max(0.0, *v - by);
}

class PaddingNode : public Wrapper {
public:
    PaddingNode(View child, EdgeInsets e) : Wrapper(std::move(child)), e_(e) {}
    ProposedSize childProposal(const ProposedSize& p) const override {
        return {shrink(p.width, e_.leading + e_.trailing), shrink(p.height, e_.top + e_.bottom)};
    }
    // The insets are added to what the child really took, so a child that overruns its offer makes
    // the padded view overrun too.
    Size ownSize(const ProposedSize&, Size c) const override {
        return {c.width + e_.leading + e_.trailing, c.height + e_.top + e_.bottom};
    }
    Point childOrigin(Size, Size, const ProposedSize&, const Env&, LayoutPass&, const ProposedSize&) const override {
        return {e_.leading, e_.top};
    }
    // Otherwise a stack would size a padded spacer by its minimum alone, and the insets would be
    // lost.
    bool isSpacer() const override { return false; }

private:
    EdgeInsets e_;
};

class FixedSizeNode : public Wrapper {
public:
    FixedSizeNode(View child, bool h, bool v) : Wrapper(std::move(child)), h_(h), v_(v) {}
    // Taking the offer away in a dimension makes the child answer with its ideal size there, even
    // if that is more than the parent has.
    ProposedSize childProposal(const ProposedSize& p) const override {
        return {h_ ? std::nullopt : p.width, v_ ? std::nullopt : p.height};
    }

private:
    bool h_, v_;
};

class PriorityNode : public Wrapper {
public:
    PriorityNode(View child, double p) : Wrapper(std::move(child)), p_(p) {}
    // Read by StackNode, which serves higher priorities first and holds back just the minimums of
    // the lower ones.
    double priority() const override { return p_; }

private:
    double p_;
};

// Gives the nodes the child adds their place in their siblings' drawing order.
class ZIndexNode : public Wrapper {
public:
    ZIndexNode(View child, double z) : Wrapper(std::move(child)), z_(z) {}
    void placeChild(const Rect& r, const ProposedSize& cp, const Env& env, LayoutPass& pass, RenderNode& parent,
                    const std::string& identity) const override {
        // A child may add several nodes to the parent, as a stack does, or none. Counting before
        // and after finds exactly its own.
        const size_t before = parent.children.size();
        Wrapper::placeChild(r, cp, env, pass, parent, identity);
        for (size_t i = before; i < parent.children.size(); ++i) parent.children[i]->zIndex = z_;
        // Tells layoutView() that sorting is needed; a tree without this modifier is not walked
        // again.
        pass.ordersByZIndex = true;
    }

private:
    double z_;
};

// The sort is stable, so siblings with equal values stay in the order they were placed.
void sortByZIndex(RenderNode& node) {
    std::stable_sort(node.children.begin(), node.children.end(),
                     [](const auto& a, const auto& b) { return a->zIndex < b->zIndex; });
    for (auto& c : node.children) sortByZIndex(*c);
}

class AspectNode : public Wrapper {
public:
    AspectNode(View child, std::optional<double> ratio, ContentMode mode)
        : Wrapper(std::move(child)), ratio_(ratio), mode_(mode) {}
    // The child's proposal depends on its ideal size, so it is worked out per pass.
    ProposedSize fitted(const ProposedSize& p, const Env& env, LayoutPass& pass) const {
        double r = ratio_ ? *ratio_ : 1;
        if (!ratio_) {
            // Without a ratio the child's ideal size supplies it. An ideal height of 0 would mean
            // dividing by zero, so it counts as square.
            Size ideal = pass.measure(*child_.node(), {}, env);
            r = ideal.height > 0 ? ideal.width / ideal.height : 1;
        }
        bool w = finite(p.width), h = finite(p.height);
        if (w && h) {
            double byW = *p.width / r;  // height if the width is used fully
            // Offered 100 by 100 with a ratio of 2, the full width needs a height of 50. To fit,
            // that is small enough and gives 100 by 50; to fill, it is too little and the full
            // height is used, giving 200 by 100.
            bool useWidth = mode_ == ContentMode::fit ? byW <= *p.height : byW >= *p.height;
            return useWidth ? ProposedSize{*p.width, byW} : ProposedSize{*p.height * r, *p.height};
        }
        if (w) return {*p.width, *p.width / r};
        if (h) return {*p.height * r, *p.height};
        // Nothing bounded is offered, so the child is left to its ideal size.
        return {};
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        // The size is what the child makes of the fitted offer, so a child that does not stretch
        // keeps its own.
        return pass.measure(*child_.node(), fitted(p, env, pass), env);
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        // The offer is fitted again from the same input, so the child is placed with the one it
        // was measured with.
        child_.node()->place(bounds, fitted(p, env, pass), env, pass, parent, identity);
    }

private:
    std::optional<double> ratio_;
    ContentMode mode_;
};

class GuideNode : public Wrapper {
public:
    GuideNode(View child, GuideKey key, std::function<double(const ViewDimensions&)> f)
        : Wrapper(std::move(child)), key_(key), f_(std::move(f)) {}
    std::optional<double> explicitGuide(GuideKey key, Size own, const ProposedSize& p, const Env& env,
                                        LayoutPass& pass) const override {
        // Any other guide is left to the wrapped view.
        if (key.horizontal != key_.horizontal || key.id != key_.id) return Wrapper::explicitGuide(key, own, p, env, pass);
        ViewDimensions d;
        d.width = own.width, d.height = own.height;
        // Guides are asked of the child, not of this node, so the function can start from the
        // view's usual value for the very guide it sets; asking this node would call the function
        // again without end. The lambdas refer to locals and hold just while the function runs.
        d.horizontal = [&](HorizontalAlignment a) { return pass.guide(*child_.node(), GuideKey::of(a), own, p, env); };
        d.vertical = [&](VerticalAlignment a) { return pass.guide(*child_.node(), GuideKey::of(a), own, p, env); };
        return f_(d);
    }

private:
    GuideKey key_;
    std::function<double(const ViewDimensions&)> f_;
};

class IdNode : public Wrapper {
public:
    IdNode(View child, std::string id) : Wrapper(std::move(child)), id_(std::move(id)) {}
    void placeChild(const Rect& r, const ProposedSize& cp, const Env& env, LayoutPass& pass, RenderNode& parent,
                    const std::string& identity) const override {
        // Its own node, so a change of id removes and inserts a whole subtree with one transition.
        // A stack's child is known by its id rather than its place, so it keeps its identity (its
        // animations, its gestures) when the children are reordered.
        std::string base = identity;
        // Only a last part made of digits is dropped: /0/3 with the id a becomes /0#a, while /0/bg
        // becomes /0/bg#a.
        if (size_t slash = base.find_last_of('/'); slash != std::string::npos && slash + 1 < base.size() &&
                                                   base.find_first_not_of("0123456789", slash + 1) == std::string::npos)
            base.erase(slash);
        RenderNode& node = parent.addChild(base + "#" + id_, r);
        child_.node()->place(r, cp, env, pass, node, node.identity);
    }

private:
    std::string id_;
};

class EnvNode : public Wrapper {
public:
    EnvNode(View child, std::function<void(EnvironmentValues&)> change) : Wrapper(std::move(child)), change_(std::move(change)) {}
    // The pass returns the same environment each time for this node and parent. That matters
    // beyond the copying saved, as the caches of sizes and layouts go by the environment's
    // address.
    Env childEnv(const Env& env, LayoutPass& pass) const override { return pass.derived(this, env, change_); }

private:
    std::function<void(EnvironmentValues&)> change_;
};

class HiddenNode : public Wrapper {
public:
    using Wrapper::Wrapper;
    // The view is still measured, so it keeps its room in the layout but adds nothing to draw.
    void placeChild(const Rect&, const ProposedSize&, const Env&, LayoutPass&, RenderNode&, const std::string&) const override {}
};

// Background and overlay: the secondary view is offered the primary's size and aligned on it.
class LayerNode : public Wrapper {
public:
    LayerNode(View child, View layer, Alignment a, bool behind)
        : Wrapper(std::move(child)), layer_(std::move(layer)), a_(a), behind_(behind) {}
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        // The layer is offered the final size of the primary view, not the parent's offer. It has
        // no say in the size of the whole and may stick out.
        ProposedSize lp{bounds.width(), bounds.height()};
        Size ls = pass.measure(*layer_.node(), lp, env);
        GuideKey hk = GuideKey::of(a_.horizontal), vk = GuideKey::of(a_.vertical);
        // The primary's guides, so a baseline-aligned overlay sits on the primary's text.
        double hx = pass.guide(*child_.node(), hk, bounds.size, p, env);
        double vy = pass.guide(*child_.node(), vk, bounds.size, p, env);
        Rect lr{bounds.minX() + hx - pass.guide(*layer_.node(), hk, ls, lp, env),
                bounds.minY() + vy - pass.guide(*layer_.node(), vk, ls, lp, env), ls.width, ls.height};
        // Both views add their nodes to the same parent, so the tag keeps their identities apart.
        // The order of the calls then puts a background before the primary's nodes and an overlay
        // after them.
        std::string tag = behind_ ? "/bg" : "/ov";
        if (behind_) layer_.node()->place(lr, lp, env, pass, parent, identity + tag);
        child_.node()->place(bounds, p, env, pass, parent, identity);
        if (!behind_) layer_.node()->place(lr, lp, env, pass, parent, identity + tag);
    }

private:
    View layer_;
    Alignment a_;
    bool behind_;
};

// ---- Drawing effects ------------------------------------------------------------------------

struct Effect {
    enum class Kind { opacity, offset, scale, rotation, clip, shadow, blur, blend, saturation, compositing, mask } kind = Kind::opacity;
    // The meaning depends on the kind: the amount of opacity or saturation, the offset in x and y,
    // the two scale factors, the degrees of rotation, or the radius of a shadow or blur.
    double a = 0, b = 0;
    // The fixed point of a scale or rotation. A shadow keeps its x and y offset here instead.
    UnitPoint anchor;
    // What a clip cuts to, or the shape that casts a shadow. It is null for a shadow cast without
    // a shape of its own.
    Shape shape;
    Color color;
    BlendMode blend = BlendMode::normal;
    View mask;
    Alignment alignment;
};

// The tag becomes part of the identity of the effect's node and of all nodes below it, so changing
// one makes them count as new nodes.
const char* tagOf(Effect::Kind k) {
    switch (k) {
    case Effect::Kind::opacity: return "/opacity";
    case Effect::Kind::offset: return "/offset";
    case Effect::Kind::scale: return "/scale";
    case Effect::Kind::rotation: return "/rotation";
    case Effect::Kind::clip: return "/clip";
    case Effect::Kind::shadow: return "/shadow";
    case Effect::Kind::blur: return "/blur";
    case Effect::Kind::blend: return "/blend";
    case Effect::Kind::saturation: return "/saturation";
    case Effect::Kind::compositing: return "/group";
    case Effect::Kind::mask: return "/mask";
    }
    return "/fx";
}

class EffectNode : public Wrapper {
public:
    EffectNode(View child, Effect e) : Wrapper(std::move(child)), e_(std::move(e)) {}
    // Adds one node with the child's frame, sets the effect on it and places the child inside, so
    // the effect holds for the whole subtree. The layout is not touched: a scaled or moved view
    // keeps its room.
    void placeChild(const Rect& r, const ProposedSize& cp, const Env& env, LayoutPass& pass, RenderNode& parent,
                    const std::string& identity) const override {
        std::string id = identity + tagOf(e_.kind);
        RenderNode& node = parent.addChild(id, r);
        switch (e_.kind) {
        case Effect::Kind::opacity: node.target.opacity = std::clamp(e_.a, 0.0, 1.0); break;
        case Effect::Kind::offset: node.target.offset = {e_.a, e_.b}; break;
        case Effect::Kind::scale:
            node.target.scale = {e_.a, e_.b};
            node.anchor = e_.anchor;
            break;
        case Effect::Kind::rotation:
            node.target.rotation = e_.a;
            node.anchor = e_.anchor;
            break;
        case Effect::Kind::clip:
            node.clip = e_.shape;
            // Goes in as target data, as for a drawn shape, so that a change of the clip's shape
            // can animate.
            node.target.shapeData = e_.shape.animatableData();
            break;
        case Effect::Kind::shadow:
            // The shadow's offset travels in the anchor field, where View::shadow() put it.
            node.shadow = RenderNode::Shadow{e_.color.resolve(env->colorScheme), e_.a, {e_.anchor.x, e_.anchor.y}, {}};
            if (!e_.shape.isNull()) {
                node.shadow->caster = e_.shape;
                node.target.shapeData = e_.shape.animatableData();
            }
            break;
        case Effect::Kind::blur: node.blur = e_.a; break;
        case Effect::Kind::blend: node.blend = e_.blend; break;
        case Effect::Kind::saturation: node.saturation = e_.a; break;
        case Effect::Kind::compositing: node.compositing = true; break;
        case Effect::Kind::mask: {
            // The mask hangs from a node of its own outside the children, so it is not one of the
            // things drawn as content. It needs such a parent for its nodes and an identity apart
            // from the child's.
            auto holder = std::make_unique<RenderNode>();
            holder->identity = id + "/m";
            holder->target.frame = r;
            ProposedSize mp{r.width(), r.height()};
            Size ms = pass.measure(*e_.mask.node(), mp, env);
            GuideKey hk = GuideKey::of(e_.alignment.horizontal), vk = GuideKey::of(e_.alignment.vertical);
            // The mask is offered the child's size and lined up on the default guides of that
            // frame. Unlike a background or overlay it does not ask for the child's own guides,
            // such as a text baseline.
            Rect mr{r.minX() + defaultGuide(hk, r.size) - pass.guide(*e_.mask.node(), hk, ms, mp, env),
                    r.minY() + defaultGuide(vk, r.size) - pass.guide(*e_.mask.node(), vk, ms, mp, env), ms.width, ms.height};
            e_.mask.node()->place(mr, mp, env, pass, *holder, id + "/m");
            node.mask = std::move(holder);
            break;
        }
        }
        child_.node()->place(r, cp, env, pass, node, id);
    }

private:
    Effect e_;
};

// ---- Views built during layout --------------------------------------------------------------

class GeometryNode : public ViewNode {
public:
    explicit GeometryNode(std::function<View(Size)> f) : f_(std::move(f)) {}
    // The size depends on the offer alone, since the content is not built until placing. Missing
    // and infinite offers both give the ideal length.
    static Size sizeFor(const ProposedSize& p) {
        return {finite(p.width) ? *p.width : kShapeIdealLength, finite(p.height) ? *p.height : kShapeIdealLength};
    }
    Size sizeThatFits(const ProposedSize& p, const Env&, LayoutPass&) const override { return sizeFor(p); }
    void place(const Rect& bounds, const ProposedSize&, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        Size s = bounds.size;
        // The pass keeps the built view by node, environment and size, so the caller's function
        // runs once for the same three. It is given the final size of the bounds.
        const View& content = pass.built(this, env, &s, [&] { return f_(s); });
        ProposedSize cp{s.width, s.height};
        Size cs = pass.measure(*content.node(), cp, env);
        // The content keeps the size it measures and lies at the top left corner; it is not
        // centred in the reader.
        content.node()->place({bounds.origin, cs}, cp, env, pass, parent, identity + "/geo");
    }

private:
    std::function<View(Size)> f_;
};

class EnvReaderNode : public ViewNode {
public:
    explicit EnvReaderNode(std::function<View(const EnvironmentValues&)> f) : f_(std::move(f)) {}
    // Builds the content once per environment in a pass. The pass owns the built view, which keeps
    // the returned node alive until the reset.
    const ViewNode& content(const Env& env, LayoutPass& pass) const {
        return *pass.built(this, env, nullptr, [&] { return f_(*env); }).node();
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        return pass.measure(content(env, pass), p, env);
    }
    std::optional<double> explicitGuide(GuideKey key, Size s, const ProposedSize& p, const Env& env,
                                        LayoutPass& pass) const override {
        // Passed on so that a baseline or custom guide inside the content still reaches the stack
        // around it.
        return content(env, pass).explicitGuide(key, s, p, env, pass);
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        content(env, pass).place(bounds, p, env, pass, parent, identity);
    }
    // The content cannot be asked here, as building it takes an environment and this call has
    // none.
    double priority() const override { return 0; }

private:
    std::function<View(const EnvironmentValues&)> f_;
};

class ThatFitsNode : public ViewNode {
public:
    ThatFitsNode(Views children, std::optional<Axis> only) : children_(std::move(children)), only_(only) {}
    // Returns the first child whose ideal size fits the offer in the checked dimensions, or the
    // last child if none does. Without children it returns 0, which is no valid index, so both
    // callers test for that first.
    size_t choose(const ProposedSize& p, const Env& env, LayoutPass& pass) const {
        for (size_t i = 0; i < children_.size(); ++i) {
            bool checkW = !only_ || *only_ == Axis::horizontal, checkH = !only_ || *only_ == Axis::vertical;
            // A dimension that is not checked keeps the real offer, so a text tested by height
            // alone wraps at the width it will get.
            ProposedSize ideal{checkW ? std::nullopt : p.width, checkH ? std::nullopt : p.height};
            Size s = pass.measure(*children_[i].node(), ideal, env);
            // The small allowance keeps a child of exactly the offered size from failing through
            // rounding.
            bool fitsW = !checkW || !finite(p.width) || s.width <= *p.width + 1e-9;
            bool fitsH = !checkH || !finite(p.height) || s.height <= *p.height + 1e-9;
            if (fitsW && fitsH) return i;
        }
        return children_.empty() ? 0 : children_.size() - 1;
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        if (children_.empty()) return {};
        // The chosen child is measured with the real offer, so it may still grow beyond the ideal
        // size it was chosen by.
        return pass.measure(*children_[choose(p, env, pass)].node(), p, env);
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        if (children_.empty()) return;
        size_t i = choose(p, env, pass);
        // The index is part of the identity, so switching to another child replaces the nodes
        // instead of changing them.
        children_[i].node()->place(bounds, p, env, pass, parent, identity + "/" + std::to_string(i));
    }

private:
    Views children_;
    std::optional<Axis> only_;
};

class ScrollNode : public ViewNode {
public:
    ScrollNode(Axis axis, View content, double offset) : axis_(axis), content_(std::move(content)), offset_(offset) {}
    // The offset is read before the binding is moved away: offset_ is declared before binding_,
    // and members are set in the order of declaration. Swapping the two fields would break this.
    ScrollNode(Axis axis, View content, Binding<double> offset, bool indicators)
        : axis_(axis),
          content_(std::move(content)),
          offset_(offset()),
          binding_(std::move(offset)),
          indicators_(indicators) {}
    // The content may be as long as it likes along the scrolling axis and gets the real offer
    // across it.
    ProposedSize contentProposal(const ProposedSize& p) const {
        return axis_ == Axis::vertical ? ProposedSize{p.width, std::nullopt} : ProposedSize{std::nullopt, p.height};
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        Size c = pass.measure(*content_.node(), contentProposal(p), env);
        // A scroll view takes what it is offered; without an offer it is its content's size.
        return {finite(p.width) ? *p.width : c.width, finite(p.height) ? *p.height : c.height};
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        ProposedSize cp = contentProposal(p);
        Size c = pass.measure(*content_.node(), cp, env);
        RenderNode& node = parent.addChild(identity, "/scroll", bounds);
        node.clip = Rectangle();
        // Content 300 high in bounds of 200 can move by 0 to 100. Content that fits gives 0, which
        // also leaves out the indicator.
        double maxOffset = std::max(0.0, axis_ == Axis::vertical ? c.height - bounds.height() : c.width - bounds.width());
        // An offset left over from longer content is held to the present range for drawing; the
        // binding itself is not changed here.
        double o = std::clamp(offset_, 0.0, maxOffset);
        Rect cr = axis_ == Axis::vertical ? Rect{bounds.minX() + (bounds.width() - c.width) / 2, bounds.minY() - o, c.width, c.height}
                                          : Rect{bounds.minX() - o, bounds.minY() + (bounds.height() - c.height) / 2, c.width, c.height};
        // Without a binding the offset is fixed and the node takes no wheel events of its own.
        if (binding_) {
            // The wheel moves the offset through the binding, kept inside the content.
            auto i = std::make_shared<Interaction>();
            const bool vertical = axis_ == Axis::vertical;
            i->contentShape = Rectangle();  // the wheel works over gaps between the content's parts too
            // From the binding's value now: several steps may come before the next layout.
            i->scroll = [binding = *binding_, maxOffset, vertical](const ScrollEvent& e) {
                // A horizontal view follows sideways movement and falls back to the vertical one,
                // so a plain wheel can scroll it too.
                double delta = vertical ? e.deltaY : (e.deltaX != 0 ? e.deltaX : e.deltaY);
                if (!e.precise) delta *= 4;  // a wheel step is a few lines
                const double now = std::clamp(binding(), 0.0, maxOffset);
                // From an offset of 50, a wheel step of -10 counts as -40 and leads to 90. At
                // either end the value does not change, and then nothing is written to the
                // binding.
                const double next = std::clamp(now - delta, 0.0, maxOffset);
                if (next != now) binding(next);
            };
            node.interaction = i;
        }
        content_.node()->place(cr, cp, env, pass, node, identity + "/scroll");
        if (indicators_ && maxOffset > 0) {
            // A thin thumb along the trailing (or bottom) edge, as long as the visible share.
            double length = axis_ == Axis::vertical ? bounds.height() : bounds.width();
            double extent = axis_ == Axis::vertical ? c.height : c.width;
            // The thumb takes the share of the track that the view shows of the content: 200 of
            // 400 gives 100. It stays at least 24 long however long the content is.
            double thumb = std::max(24.0, length * length / extent);
            // The thumb moves over what it leaves free of the track. With a length of 200, a thumb
            // of 100 and half of the way scrolled, it starts at 50.
            double at = (length - thumb) * (maxOffset > 0 ? o / maxOffset : 0);
            // The thumb is 5 thick and leaves 2 to the edge of the bounds.
            Rect r = axis_ == Axis::vertical ? Rect{bounds.maxX() - 7, bounds.minY() + at, 5, thumb}
                                             : Rect{bounds.minX() + at, bounds.maxY() - 7, thumb, 5};
            // This view lives just for the block. The node it places can outlast it, since the
            // shape's drawing closure holds copies.
            View indicator = Capsule().fill(Color::white.opacity(0.3));
            indicator.node()->place(r, ProposedSize{r.width(), r.height()}, env, pass, node, identity + "/indicator");
        }
    }

private:
    Axis axis_;
    View content_;
    double offset_;
    std::optional<Binding<double>> binding_;
    bool indicators_ = false;
};

// The offset a keyed scroll view keeps while it is on screen.
struct ScrollOffset : ObservableObject {
    Published<double> offset{this, 0};
};

class GridNode : public ViewNode {
public:
    GridNode(std::vector<GridItem> columns, Spacing spacing, Views children, HorizontalAlignment a)
        : columns_(std::move(columns)), spacing_(spacing), children_(std::move(children)), a_(a) {}
    // Returns one width for each column: fixed columns take theirs first, and flexible ones share
    // the rest. Without a bounded offer flexible columns get their minimum.
    std::vector<double> widths(std::optional<double> offer) const {
        std::vector<double> w(columns_.size(), 0);
        double gaps = 0, fixed = 0;
        size_t flexible = 0;
        for (size_t i = 0; i < columns_.size(); ++i) {
            // The gap after a column is that column's own spacing, so the spacing of the last one
            // has no effect.
            if (i + 1 < columns_.size()) gaps += columns_[i].spacing;
            if (columns_[i].kind == GridItem::Kind::fixed) fixed += (w[i] = columns_[i].minimum);
            else ++flexible;
        }
        double left = finite(offer) ? std::max(0.0, *offer - gaps - fixed) : 0;
        // Flexible columns share what is left, each within its bounds; the tightest first.
        std::vector<size_t> order;
        for (size_t i = 0; i < columns_.size(); ++i)
            if (columns_[i].kind == GridItem::Kind::flexible) order.push_back(i);
        // Columns with the smallest maximum go first, so that what they cannot take passes to the
        // others. With 300 left and maximums of 50, infinity and infinity the first gets 50 and
        // the others (300 - 50) / 2 = 125 each.
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return columns_[x].maximum < columns_[y].maximum; });
        for (size_t i : order) {
            double share = flexible ? left / double(flexible) : 0;
            // The minimum must not exceed the maximum, as std::clamp has no defined result then.
            // Minimums are kept even if they overrun the offer.
            w[i] = std::clamp(finite(offer) ? share : columns_[i].minimum, columns_[i].minimum, columns_[i].maximum);
            left -= w[i];
            --flexible;
        }
        return w;
    }
    struct Layout {
        // One entry for each child, row by row, measured from the grid's top left corner.
        std::vector<Rect> frames;
        std::vector<ProposedSize> proposals;
        Size size;
    };
    // Worked out anew for measuring and for placing; the children's sizes come from the pass's
    // cache the second time.
    Layout compute(const ProposedSize& p, const Env& env, LayoutPass& pass) const {
        Layout l;
        // Without columns the row loop below would never end, as the row number times 0 stays 0.
        // The empty layout makes place() put down no children.
        if (columns_.empty()) return l;
        auto w = widths(p.width);
        double rowGap = spacing_.value_or(kDefaultSpacing), y = 0, total = 0;
        for (size_t i = 0; i < w.size(); ++i) total += w[i] + (i + 1 < w.size() ? columns_[i].spacing : 0);
        // Children fill the rows in order: seven in three columns make three rows, the last with
        // one child. Each child is offered its column's width and no height, and the tallest sets
        // the height of the row.
        for (size_t row = 0; row * w.size() < children_.size(); ++row) {
            double h = 0;
            std::vector<Size> sizes;
            for (size_t c = 0; c < w.size() && row * w.size() + c < children_.size(); ++c) {
                ProposedSize cp{w[c], std::nullopt};
                sizes.push_back(pass.measure(*children_[row * w.size() + c].node(), cp, env));
                l.proposals.push_back(cp);
                h = std::max(h, sizes.back().height);
            }
            double x = 0;
            for (size_t c = 0; c < sizes.size(); ++c) {
                // Alignments other than leading and trailing count as centred. Within the row a
                // child is centred by height.
                double dx = a_ == HorizontalAlignment::leading ? 0 : a_ == HorizontalAlignment::trailing ? w[c] - sizes[c].width
                                                                                                         : (w[c] - sizes[c].width) / 2;
                l.frames.push_back({x + dx, y + (h - sizes[c].height) / 2, sizes[c].width, sizes[c].height});
                x += w[c] + columns_[c].spacing;
            }
            y += h + rowGap;
        }
        // The loop adds a gap after every row, so the last one is taken off again.
        l.size = {total, children_.empty() ? 0 : y - rowGap};
        return l;
    }
    Size sizeThatFits(const ProposedSize& p, const Env& env, LayoutPass& pass) const override {
        return compute(p, env, pass).size;
    }
    void place(const Rect& bounds, const ProposedSize& p, const Env& env, LayoutPass& pass, RenderNode& parent,
               const std::string& identity) const override {
        Layout l = compute(p, env, pass);
        for (size_t i = 0; i < l.frames.size(); ++i) {
            Rect r{bounds.minX() + l.frames[i].minX(), bounds.minY() + l.frames[i].minY(), l.frames[i].width(),
                   l.frames[i].height()};
            children_[i].node()->place(r, l.proposals[i], env, pass, parent, identity + "/" + std::to_string(i));
        }
    }

private:
    std::vector<GridItem> columns_;
    Spacing spacing_;
    Views children_;
    HorizontalAlignment a_;
};

// Builds a node and wraps it in a view. Views share their node, so copying one does not copy the
// tree below it.
template <class T, class... A>
View make(A&&... a) {
    return View(std::make_shared<T>(std::forward<A>(a)...));
}

View effect(const View& v, Effect e) { return make<EffectNode>(v, std::move(e)); }
Effect fx(Effect::Kind kind, double a = 0, double b = 0) {
    Effect e;
    e.kind = kind, e.a = a, e.b = b;
    return e;
}
StrokeStyle widthOnly(double w) {
    StrokeStyle s;
    s.lineWidth = w;
    return s;
}
// Environment changes are applied from the outermost view inwards, so the modifier nearest the
// content has the last word: with two font() calls on one view, the first one written holds.
View env(const View& v, std::function<void(EnvironmentValues&)> f) { return make<EnvNode>(v, std::move(f)); }

// Ids of custom guides start well above the built-in ones that defaultGuide() knows. The counter
// is atomic, so calls from several threads still get different ids, and both axes draw from it.
std::atomic<int> nextCustomGuide{100};

}  // namespace

// ---- Guides and the pass ---------------------------------------------------------------------

HorizontalAlignment HorizontalAlignment::custom() { return {nextCustomGuide++}; }
VerticalAlignment VerticalAlignment::custom() { return {nextCustomGuide++}; }

// Where a guide lies in a view that does not set it. In a view 40 high id 0 is at 0, id 2 and the
// baselines are at 40, and all others, custom ones included, are at 20.
double defaultGuide(GuideKey key, Size size) {
    double len = key.horizontal ? size.width : size.height;
    switch (key.id) {
    case 0: return 0;
    case 2: return len;
    case 3:
    case 4: return key.horizontal ? len / 2 : len;  // baselines of a view without text: its bottom
    default: return len / 2;
    }
}

namespace {
// Caches know nodes and environments by address. That works while the object lives; once it is
// freed another may get the same address, so entries must not outlast what they refer to.
intptr_t word(const void* p) {
    return intptr_t(p);
}
}  // namespace

// Each node is measured once for an offer and environment in a pass. The environment goes by
// address, so two with equal contents are measured apart. The counter leaves out answers from the
// cache.
Size LayoutPass::measure(const ViewNode& node, const ProposedSize& p, const Env& env) {
    const PassMemo<4, Size>::Key key{word(&node), word(env.get()), quantize(p.width), quantize(p.height)};
    if (const Size* s = sizes_.find(key)) return *s;
    ++measureCalls;
    Size s = node.sizeThatFits(p, env, *this);
    // Stored after the call, because measuring a node measures its children, which put entries of
    // their own into the same table.
    sizes_.insert(key, s);
    return s;
}

// The size is part of the key, since the same guide lies elsewhere in a view of another size. The
// guide's id is raised by one before its sign marks the axis; otherwise id 0 would be 0 for both,
// and leading and top would share an entry.
double LayoutPass::guide(const ViewNode& node, GuideKey key, Size size, const ProposedSize& p, const Env& env) {
    // Cached like sizes: a stack asks its children's guides for every layout it works out.
    const PassMemo<7, double>::Key k{word(&node),
                                     word(env.get()),
                                     quantize(p.width),
                                     quantize(p.height),
                                     (key.horizontal ? 1 : -1) * (key.id + 1),
                                     quantize(size.width),
                                     quantize(size.height)};
    if (const double* v = guides_.find(k)) return *v;
    auto g = node.explicitGuide(key, size, p, env, *this);
    // The default is settled before storing, so a view without a guide of its own is not asked
    // again.
    double v = g ? *g : defaultGuide(key, size);
    guides_.insert(k, v);
    return v;
}

// Changes a copy, as the parent environment is shared with other views. The result is kept by
// owner and parent, so the change has to depend on nothing else that varies within the pass.
Env LayoutPass::derived(const void* owner, const Env& parent, const std::function<void(EnvironmentValues&)>& change) {
    const PassMemo<2, Env>::Key key{word(owner), word(parent.get())};
    if (const Env* e = envs_.find(key)) return *e;
    auto copy = std::make_shared<EnvironmentValues>(*parent);
    change(*copy);
    return envs_.insert(key, std::move(copy));
}

PassMemo<4, std::shared_ptr<const void>>::Key LayoutPass::layoutKey(const void* owner, const Env& env,
                                                                    const ProposedSize& p) const {
    return {word(owner), word(env.get()), quantize(p.width), quantize(p.height)};
}

// Without a size the key holds the value for no offer in both places. The built view stays here
// until the reset, which also keeps its nodes, and thus the addresses in the other caches, valid
// for the pass.
const View& LayoutPass::built(const void* owner, const Env& env, const Size* size, const std::function<View()>& make) {
    Key key{owner, env.get(), size ? quantize(size->width) : LONG_MIN, size ? quantize(size->height) : LONG_MIN};
    auto it = built_.find(key);
    if (it != built_.end()) return it->second;
    return built_.emplace(key, make()).first->second;
}

// The caches have to be emptied together. Dropping the built views can free nodes, and a size or
// guide left behind under a freed address could later answer for a different node.
void LayoutPass::reset() {
    frame = nullptr;
    noted.clear();
    placed.clear();
    standing = nullptr;
    measureCalls = 0;
    ordersByZIndex = false;
    sizes_.reset();
    envs_.reset();
    built_.clear();
    guides_.reset();
    layouts_.reset();
}

// Lays a view out for a picture of the given size: measures it, places its nodes under a new root
// and, if asked for, sorts siblings by their z index. The pass carries the caches from measuring
// to placing.
std::unique_ptr<RenderNode> layoutView(const View& view, Size size, const Env& env, LayoutPass& pass) {
    auto root = std::make_unique<RenderNode>();
    root->identity = "";
    root->target.frame = {0, 0, size.width, size.height};
    ProposedSize p{size.width, size.height};
    // A view 60 wide in a picture of 100 starts at 20, and one 140 wide at -20, sticking out
    // evenly on both sides.
    Size s = pass.measure(*view.node(), p, env);
    // The host centres a root view that is smaller or larger than the picture.
    Rect r{(size.width - s.width) / 2, (size.height - s.height) / 2, s.width, s.height};
    view.node()->place(r, p, env, pass, *root, "");
    // Comes after placing, since the z indexes are set on the nodes while they are placed.
    if (pass.ordersByZIndex) sortByZIndex(*root);
    return root;
}

// ---- The public constructors and modifiers ---------------------------------------------------

View::View() : node_(std::make_shared<EmptyNode>()) {}
// A colour used as a view is a filled rectangle, so it takes whatever size it is offered.
View::View(Color color) : View(Rectangle().fill(color)) {}
View::View(Shape shape) : View(shape.fill()) {}
View::View(LinearGradient gradient) : View(Rectangle().fill(std::move(gradient))) {}
View::View(RadialGradient gradient) : View(Rectangle().fill(std::move(gradient))) {}

View Shape::fill(const Paint& paint) const {
    return make<ShapeViewNode>(*this, ShapeViewNode::Mode::fill, paint, StrokeStyle{});
}
// The foreground is left open until placing, so the shape takes the one in force where it ends up.
View Shape::fill() const { return fill(Paint::foreground()); }
View Shape::stroke(const Paint& paint, const StrokeStyle& style) const {
    return make<ShapeViewNode>(*this, ShapeViewNode::Mode::stroke, paint, style);
}
View Shape::stroke(const Paint& paint, double lineWidth) const { return stroke(paint, widthOnly(lineWidth)); }
View Shape::strokeBorder(const Paint& paint, const StrokeStyle& style) const {
    return make<ShapeViewNode>(*this, ShapeViewNode::Mode::strokeBorder, paint, style);
}
View Shape::strokeBorder(const Paint& paint, double lineWidth) const { return strokeBorder(paint, widthOnly(lineWidth)); }

View View::frame(std::optional<double> w, std::optional<double> h, Alignment a) const { return make<FrameNode>(*this, w, h, a); }
View View::frame(const FlexFrame& f) const { return make<FlexFrameNode>(*this, f); }
// Edges that are not named get 0, so the layout has a single padding node to deal with.
View View::padding(Edges edges, double l) const {
    return padding(EdgeInsets{edges.has(Edge::top) ? l : 0, edges.has(Edge::leading) ? l : 0,
                              edges.has(Edge::bottom) ? l : 0, edges.has(Edge::trailing) ? l : 0});
}
View View::padding(EdgeInsets insets) const { return make<PaddingNode>(*this, insets); }
View View::fixedSize(bool h, bool v) const { return make<FixedSizeNode>(*this, h, v); }
View View::layoutPriority(double p) const { return make<PriorityNode>(*this, p); }
View View::zIndex(double z) const { return make<ZIndexNode>(*this, z); }
View View::aspectRatio(std::optional<double> ratio, ContentMode mode) const { return make<AspectNode>(*this, ratio, mode); }
View View::alignmentGuide(HorizontalAlignment key, std::function<double(const ViewDimensions&)> f) const {
    return make<GuideNode>(*this, GuideKey::of(key), std::move(f));
}
View View::alignmentGuide(VerticalAlignment key, std::function<double(const ViewDimensions&)> f) const {
    return make<GuideNode>(*this, GuideKey::of(key), std::move(f));
}
View View::background(View v, Alignment a) const { return make<LayerNode>(*this, std::move(v), a, true); }
View View::overlay(View v, Alignment a) const { return make<LayerNode>(*this, std::move(v), a, false); }
// Works on a view that is an image itself. Once another modifier has wrapped the image the view
// comes back unchanged, so this has to be the first call after the image.
View View::resizable() const {
    if (auto image = std::dynamic_pointer_cast<const ImageNode>(node_)) return View(image->resized());
    return *this;
}
View View::hidden() const { return make<HiddenNode>(*this); }
View View::id(std::string id) const { return make<IdNode>(*this, std::move(id)); }
View View::contentTransition(ContentTransition t) const {
    return env(*this, [t](EnvironmentValues& e) { e.contentTransition = t; });
}
View View::disabled(bool disabled) const {
    // A view inside a disabled one stays disabled, even if it is given disabled(false) itself.
    return env(*this, [disabled](EnvironmentValues& e) { e.isEnabled = e.isEnabled && !disabled; });
}
View View::buttonStyle(ButtonStyle style) const {
    // Held once and shared, so that copies of the environment copy a pointer and not the style.
    auto held = std::make_shared<const ButtonStyle>(std::move(style));
    return env(*this, [held](EnvironmentValues& e) { e.buttonStyle = held; });
}

View View::opacity(double o) const { return effect(*this, fx(Effect::Kind::opacity, o)); }
View View::offset(double x, double y) const { return effect(*this, fx(Effect::Kind::offset, x, y)); }
View View::scaleEffect(double x, double y, UnitPoint anchor) const {
    Effect e = fx(Effect::Kind::scale, x, y);
    e.anchor = anchor;
    return effect(*this, e);
}
View View::rotationEffect(double degrees, UnitPoint anchor) const {
    Effect e = fx(Effect::Kind::rotation, degrees);
    e.anchor = anchor;
    return effect(*this, e);
}
View View::clipShape(Shape shape) const {
    Effect e = fx(Effect::Kind::clip);
    e.shape = std::move(shape);
    return effect(*this, e);
}
View View::clipped() const { return clipShape(Rectangle()); }
View View::shadow(Color color, double radius, double x, double y) const {
    Effect e = fx(Effect::Kind::shadow, radius);
    e.color = color;
    e.anchor = {x, y};
    return effect(*this, e);
}
// With a caster the shadow takes the given shape, whose data can animate along with the node.
View View::shadow(Color color, double radius, double x, double y, Shape caster) const {
    Effect e = fx(Effect::Kind::shadow, radius);
    e.color = color;
    e.anchor = {x, y};
    e.shape = std::move(caster);
    return effect(*this, e);
}
View View::blur(double radius) const { return effect(*this, fx(Effect::Kind::blur, radius)); }
View View::blendMode(BlendMode mode) const {
    Effect e = fx(Effect::Kind::blend);
    e.blend = mode;
    return effect(*this, e);
}
View View::saturation(double amount) const { return effect(*this, fx(Effect::Kind::saturation, amount)); }
View View::compositingGroup() const { return effect(*this, fx(Effect::Kind::compositing)); }
View View::mask(View m, Alignment a) const {
    Effect e = fx(Effect::Kind::mask);
    e.mask = std::move(m);
    e.alignment = a;
    return effect(*this, e);
}

View View::environment(std::function<void(EnvironmentValues&)> change) const { return env(*this, std::move(change)); }
View View::colorScheme(ColorScheme s) const {
    return env(*this, [s](EnvironmentValues& e) { e.colorScheme = s; });
}
View View::onGlass(bool v) const {
    return env(*this, [v](EnvironmentValues& e) { e.onGlass = v; });
}
// Given the foreground at half opacity under a red one, this stores red at half opacity. It is
// worked out against the environment further out before the new value replaces it.
View View::foregroundStyle(Paint p) const {
    return env(*this, [p](EnvironmentValues& e) {
        // A foreground given in terms of the foreground resolves against the one above.
        if (auto* f = std::get_if<ForegroundStyle>(&p.value())) e.foreground = e.resolvedForeground().opacity(f->opacity);
        else e.foreground = p;
    });
}
// Everything that takes the foreground uses the first paint; both go into the palette, which is
// read by symbols in palette mode.
View View::foregroundStyle(Paint primary, Paint secondary) const {
    return env(*this, [primary, secondary](EnvironmentValues& e) {
        e.foreground = primary;
        e.palette = {primary, secondary};
    });
}
View View::font(Font f) const {
    return env(*this, [f](EnvironmentValues& e) { e.font = f; });
}
// Changes the weight alone, so size and design still come from the font set further out.
View View::fontWeight(FontWeight w) const {
    return env(*this, [w](EnvironmentValues& e) { e.font.weight = w; });
}
View View::monospacedDigit() const {
    return env(*this, [](EnvironmentValues& e) { e.font.monospacedDigits = true; });
}
// An empty value lifts a limit that was set further out.
View View::lineLimit(std::optional<int> lines) const {
    return env(*this, [lines](EnvironmentValues& e) { e.text.lineLimit = lines; });
}
View View::truncationMode(TruncationMode m) const {
    return env(*this, [m](EnvironmentValues& e) { e.text.truncation = m; });
}
View View::minimumScaleFactor(double f) const {
    return env(*this, [f](EnvironmentValues& e) { e.text.minimumScaleFactor = f; });
}
View View::multilineTextAlignment(TextAlignment a) const {
    return env(*this, [a](EnvironmentValues& e) { e.text.alignment = a; });
}
View View::tracking(double t) const {
    return env(*this, [t](EnvironmentValues& e) { e.text.tracking = t; });
}
View View::lineSpacing(double s) const {
    return env(*this, [s](EnvironmentValues& e) { e.text.lineSpacing = s; });
}
View View::uppercased() const {
    return env(*this, [](EnvironmentValues& e) { e.text.uppercase = true; });
}
View View::strikethrough(bool on) const {
    return env(*this, [on](EnvironmentValues& e) { e.text.strikethrough = on; });
}
View View::symbolRenderingMode(SymbolRenderingMode m) const {
    return env(*this, [m](EnvironmentValues& e) { e.symbolRenderingMode = m; });
}

View EmptyView() { return View(); }
View Text(std::string text) { return make<TextNode>(std::move(text)); }

View Text(std::vector<TextRun> runs) {
    std::string text;
    std::vector<TextNode::Run> placed;
    bool styled = false;
    for (auto& r : runs) {
        // An empty run would give a span without any text.
        if (r.text.empty()) continue;
        styled = styled || r.foreground || r.font;
        // The span is taken before the text is appended, so that the present length is its start:
        // the runs ab and cde get 0 to 2 and 2 to 5. The flag tells the engine that the run has a
        // paint of its own.
        placed.push_back({{text.size(), text.size() + r.text.size(), r.font, bool(r.foreground)}, r.foreground});
        text += r.text;
    }
    // Runs that all take the text's style are one plain text.
    if (!styled) placed.clear();
    return make<TextNode>(std::move(text), std::move(placed));
}
// The null bitmap is what makes the node draw the named symbol.
View SystemImage(std::string name) { return make<ImageNode>(std::move(name), Bitmap(), false); }
View Image(Bitmap bitmap) { return make<ImageNode>(std::string(), std::move(bitmap), false); }
View Spacer(std::optional<double> minLength) { return make<SpacerNode>(minLength); }
View Divider() { return make<DividerNode>(); }
View Canvas(std::function<void(cairo_t*, Size)> draw) { return make<CanvasNode>(std::move(draw)); }

View HStack(Views c) { return HStack(VerticalAlignment::center, std::nullopt, std::move(c)); }
View HStack(Spacing s, Views c) { return HStack(VerticalAlignment::center, s, std::move(c)); }
View HStack(Spacing s, VerticalAlignment a, Views c) { return HStack(a, s, std::move(c)); }
// The other forms fill in the centre alignment or an open spacing and end up here. An open spacing
// lets the stack choose each gap, while 0 sets them all to 0.
View HStack(VerticalAlignment a, Spacing s, Views c) {
    return make<StackNode>(Axis::horizontal, GuideKey::of(a), s, std::move(c));
}
View VStack(Views c) { return VStack(HorizontalAlignment::center, std::nullopt, std::move(c)); }
View VStack(Spacing s, Views c) { return VStack(HorizontalAlignment::center, s, std::move(c)); }
View VStack(Spacing s, HorizontalAlignment a, Views c) { return VStack(a, s, std::move(c)); }
View VStack(HorizontalAlignment a, Spacing s, Views c) {
    return make<StackNode>(Axis::vertical, GuideKey::of(a), s, std::move(c));
}
View ZStack(Views c) { return ZStack(Alignment::center, std::move(c)); }
View ZStack(Alignment a, Views c) { return make<ZStackNode>(a, std::move(c)); }
View GeometryReader(std::function<View(Size)> f) { return make<GeometryNode>(std::move(f)); }
View EnvironmentReader(std::function<View(const EnvironmentValues&)> f) { return make<EnvReaderNode>(std::move(f)); }
View ViewThatFits(Views c, std::optional<Axis> only) { return make<ThatFitsNode>(std::move(c), only); }
View ScrollView(Axis axis, View content, double offset) { return make<ScrollNode>(axis, std::move(content), offset); }
View ScrollView(Axis axis, View content, Binding<double> offset, bool showsIndicators) {
    return make<ScrollNode>(axis, std::move(content), std::move(offset), showsIndicators);
}
// Keeps the offset in state stored under the key instead of with the caller. The builder may run
// again with the same state, so it copies the content each time, and the wheel's steps reach the
// state through the binding.
View ScrollView(std::string key, Axis axis, View content, bool showsIndicators) {
    return Stateful<ScrollOffset>(
        key, [] { return std::make_shared<ScrollOffset>(); },
        [axis, content = std::move(content), showsIndicators](const std::shared_ptr<ScrollOffset>& s) {
            return ScrollView(axis, content, Binding<double>::to(s->offset), showsIndicators);
        });
}
View LazyVGrid(std::vector<GridItem> columns, Spacing spacing, Views children, HorizontalAlignment a) {
    return make<GridNode>(std::move(columns), spacing, std::move(children), a);
}

}  // namespace pelko::ui
