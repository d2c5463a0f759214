#include "platform/ui/path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace pelko::ui {

namespace {

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

Point cubicAt(Point p0, Point c1, Point c2, Point p, double t) {
    double u = 1 - t;
    return {u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p.x,
            u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p.y};
}

// Elevation of a quadratic to the equivalent cubic.
void quadControls(Point p0, Point q, Point p, Point& c1, Point& c2) {
    c1 = {p0.x + 2.0 / 3.0 * (q.x - p0.x), p0.y + 2.0 / 3.0 * (q.y - p0.y)};
    c2 = {p.x + 2.0 / 3.0 * (q.x - p.x), p.y + 2.0 / 3.0 * (q.y - p.y)};
}

}  // namespace

void Path::addRect(const Rect& r) {
    move({r.minX(), r.minY()});
    line({r.maxX(), r.minY()});
    line({r.maxX(), r.maxY()});
    line({r.minX(), r.maxY()});
    close();
}

void Path::addEllipse(const Rect& r) {
    const double k = 0.5522847498;
    double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    move({cx + rx, cy});
    cubic({cx, cy + ry}, {cx + rx, cy + ry * k}, {cx + rx * k, cy + ry});
    cubic({cx - rx, cy}, {cx - rx * k, cy + ry}, {cx - rx, cy + ry * k});
    cubic({cx, cy - ry}, {cx - rx, cy - ry * k}, {cx - rx * k, cy - ry});
    cubic({cx + rx, cy}, {cx + rx * k, cy - ry}, {cx + rx, cy - ry * k});
    close();
}

void Path::addRoundedRect(const Rect& r, Corners radii, bool continuous) {
    const double limit = std::min(r.width(), r.height()) / 2;
    if (limit <= 0) return;
    // Room for its elements at once (at most 18), growing as a vector does: an outline of many
    // pieces (the moving bars' capsules) is made a frame, and grew one element at a time.
    if (const size_t need = elements_.size() + 18; elements_.capacity() < need)
        elements_.reserve(std::max(need, 2 * elements_.capacity()));
    // The smooth corner reaches 1.5287 radii along each edge; where that does not fit (capsules)
    // the corner falls back to a circular arc of the largest radius that does.
    const double reach = 1.52866471;
    const double k = 0.5522847498;
    struct Frame {
        Point corner;
        Point in, out;  // unit vectors: along the edge into the corner, along the edge out of it
    };
    const Frame frames[4] = {
        {{r.maxX(), r.minY()}, {1, 0}, {0, 1}},    // top trailing
        {{r.maxX(), r.maxY()}, {0, 1}, {-1, 0}},   // bottom trailing
        {{r.minX(), r.maxY()}, {-1, 0}, {0, -1}},  // bottom leading
        {{r.minX(), r.minY()}, {0, -1}, {1, 0}},   // top leading
    };
    const double rad[4] = {std::clamp(radii.topTrailing, 0.0, limit), std::clamp(radii.bottomTrailing, 0.0, limit),
                           std::clamp(radii.bottomLeading, 0.0, limit), std::clamp(radii.topLeading, 0.0, limit)};
    // A point at distance a back along the incoming edge and b along the outgoing one.
    auto at = [](const Frame& f, double a, double b) {
        return Point{f.corner.x - f.in.x * a + f.out.x * b, f.corner.y - f.in.y * a + f.out.y * b};
    };
    bool smooth[4];
    for (int i = 0; i < 4; ++i) smooth[i] = continuous && rad[i] * reach <= limit;
    auto lead = [&](int i) { return smooth[i] ? rad[i] * reach : rad[i]; };

    move(at(frames[3], 0, lead(3)));
    for (int i = 0; i < 4; ++i) {
        const Frame& f = frames[i];
        double c = rad[i];
        line(at(f, lead(i), 0));
        if (c <= 0) continue;
        if (smooth[i]) {
            cubic(at(f, 0.63149399 * c, 0.07491100 * c), at(f, 1.08849323 * c, 0), at(f, 0.86840689 * c, 0.02146357 * c));
            cubic(at(f, 0.07491100 * c, 0.63149399 * c), at(f, 0.37282392 * c, 0.16905400 * c),
                  at(f, 0.16905400 * c, 0.37282392 * c));
            cubic(at(f, 0, reach * c), at(f, 0.02146357 * c, 0.86840689 * c), at(f, 0, 1.08849323 * c));
        } else {
            cubic(at(f, 0, c), at(f, c * (1 - k), 0), at(f, 0, c * (1 - k)));
        }
    }
    close();
}

namespace {
// Whether the box of the points (which holds their curve) comes within `reach` of a rectangle.
bool boxNear(std::initializer_list<Point> points, std::span<const Rect> rects, double reach) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (Point p : points)
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    for (const Rect& r : rects)
        if (x0 - reach < r.maxX() && r.minX() < x1 + reach && y0 - reach < r.maxY() && r.minY() < y1 + reach)
            return true;
    return false;
}

// Whether a cubic piece comes within `reach` of a rectangle: judged by the box of its points,
// which holds the curve, and where that box is near but large, by each half's (a curve's box
// can reach far beyond it, as a round end's does into what it rounds). Halving stops at boxes of
// `precision`, taken as near, or when finer than the reach, by their distance from the rectangles.
bool cubicNear(Point p0, Point p1, Point p2, Point p3, std::span<const Rect> rects, double reach, double precision,
               int depth) {
    if (!boxNear({p0, p1, p2, p3}, rects, reach)) return false;
    const double x0 = std::min({p0.x, p1.x, p2.x, p3.x}), x1 = std::max({p0.x, p1.x, p2.x, p3.x});
    const double y0 = std::min({p0.y, p1.y, p2.y, p3.y}), y1 = std::max({p0.y, p1.y, p2.y, p3.y});
    if (depth == 0 || std::max(x1 - x0, y1 - y0) <= precision) {
        if (precision >= reach) return true;
        for (const Rect& r : rects) {
            const double dx = std::max({r.minX() - x1, 0.0, x0 - r.maxX()}),
                         dy = std::max({r.minY() - y1, 0.0, y0 - r.maxY()});
            if (dx * dx + dy * dy < reach * reach) return true;
        }
        return false;
    }
    auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    const Point a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3), ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
    return cubicNear(p0, a, ab, m, rects, reach, precision, depth - 1) ||
           cubicNear(m, bc, c, p3, rects, reach, precision, depth - 1);
}

}  // namespace

bool Path::passesNear(std::span<const Rect> rects, double reach, bool closely) const {
    // Closely, pieces are halved down to a tenth of the reach (a long line near a corner of a
    // rectangle takes some 16 halvings).
    const double precision = closely ? reach / 10 : reach;
    const int depth = closely ? 24 : 8;
    Point at{}, start{};
    auto lineNear = [&](Point a, Point b) {
        const Point third{a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3},
            twoThirds{a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3};
        return cubicNear(a, third, twoThirds, b, rects, reach, precision, depth);
    };
    for (const auto& e : elements_) {
        switch (e.op) {
            case Op::move:
                start = at = e.p;
                continue;
            case Op::line:
                if (lineNear(at, e.p)) return true;
                break;
            case Op::quad: {
                const Point c1{at.x + 2 * (e.c1.x - at.x) / 3, at.y + 2 * (e.c1.y - at.y) / 3},
                    c2{e.p.x + 2 * (e.c1.x - e.p.x) / 3, e.p.y + 2 * (e.c1.y - e.p.y) / 3};
                if (cubicNear(at, c1, c2, e.p, rects, reach, precision, depth)) return true;
                break;
            }
            case Op::cubic:
                if (cubicNear(at, e.c1, e.c2, e.p, rects, reach, precision, depth)) return true;
                break;
            case Op::close:
                if (lineNear(at, start)) return true;
                at = start;
                continue;
        }
        at = e.p;
    }
    return false;
}

double Path::miterReach(double miterLimit) const {
    // A curve meets its neighbours along its first and last control points that differ from its
    // ends; within it the stroke follows the curve and stays within half a width.
    struct Piece {
        Point from, to;  // the directions it starts and ends in (not unit), zero when it has no length
    };
    auto pieceOf = [](Point at, const Element& e, Point start) -> Piece {
        auto d = [](Point a, Point b) { return Point{b.x - a.x, b.y - a.y}; };
        auto nonzero = [](Point v) { return v.x != 0 || v.y != 0; };
        auto first = [&](std::initializer_list<Point> pts, Point origin) {
            for (Point p : pts)
                if (nonzero(d(origin, p))) return d(origin, p);
            return Point{};
        };
        switch (e.op) {
            case Op::line:
                return {d(at, e.p), d(at, e.p)};
            case Op::close:
                return {d(at, start), d(at, start)};
            case Op::quad:
                return {first({e.c1, e.p}, at), d(nonzero(d(e.c1, e.p)) ? e.c1 : at, e.p)};
            case Op::cubic: {
                Point out = nonzero(d(e.c2, e.p)) ? d(e.c2, e.p) : nonzero(d(e.c1, e.p)) ? d(e.c1, e.p) : d(at, e.p);
                return {first({e.c1, e.c2, e.p}, at), out};
            }
            case Op::move:
                break;
        }
        return {};
    };
    double worst = 1;
    auto join = [&](Point in, Point out) {
        const double li = std::hypot(in.x, in.y), lo = std::hypot(out.x, out.y);
        if (li == 0 || lo == 0) return;
        // The miter's tip lies 1 / cos(turn / 2) half widths out; past the limit it is cut off.
        const double halfCos2 = (1 + (in.x * out.x + in.y * out.y) / (li * lo)) / 2;
        if (halfCos2 <= 0) return;
        const double reach = 1 / std::sqrt(halfCos2);
        if (reach <= miterLimit * (1 + 1e-6)) worst = std::max(worst, reach);
    };
    Point at{}, start{};
    Point firstDir{}, lastDir{};
    bool any = false;
    for (const auto& e : elements_) {
        if (e.op == Op::move) {
            at = start = e.p;
            any = false;
            continue;
        }
        Piece piece = pieceOf(at, e, start);
        const bool empty = piece.from.x == 0 && piece.from.y == 0;
        if (!empty) {
            if (any) join(lastDir, piece.from);
            if (!any) firstDir = piece.from;
            any = true;
            lastDir = piece.to;
        }
        if (e.op == Op::close) {
            if (any) join(lastDir, firstDir);
            at = start;
            any = false;
            continue;
        }
        at = e.p;
    }
    return worst;
}

std::vector<std::vector<Point>> Path::flattened(double flatness) const {
    // Each curve in even steps: a cubic's stray at most 3/4 of its control points' largest second
    // difference over the square of their count.
    std::vector<std::vector<Point>> rings;
    Point at{}, start{};
    auto ring = [&]() -> std::vector<Point>& {
        if (rings.empty() || rings.back().empty()) {
            if (rings.empty()) rings.emplace_back();
            rings.back().push_back(at);
        }
        return rings.back();
    };
    for (const auto& e : elements_) {
        switch (e.op) {
            case Op::move:
                if (!rings.empty() && !rings.back().empty()) rings.emplace_back();
                start = at = e.p;
                continue;
            case Op::line:
                ring().push_back(e.p);
                break;
            case Op::quad:
            case Op::cubic: {
                Point c1 = e.c1, c2 = e.c2;
                if (e.op == Op::quad) quadControls(at, e.c1, e.p, c1, c2);
                const double m = std::max(std::hypot(at.x - 2 * c1.x + c2.x, at.y - 2 * c1.y + c2.y),
                                          std::hypot(c1.x - 2 * c2.x + e.p.x, c1.y - 2 * c2.y + e.p.y));
                const int n = std::clamp(int(std::ceil(std::sqrt(0.75 * m / flatness))), 1, 4096);
                auto& r = ring();
                for (int i = 1; i <= n; ++i) r.push_back(cubicAt(at, c1, c2, e.p, double(i) / n));
                break;
            }
            case Op::close:
                if (!rings.empty() && !rings.back().empty()) rings.emplace_back();
                at = start;
                continue;
        }
        at = e.p;
    }
    if (!rings.empty() && rings.back().empty()) rings.pop_back();
    return rings;
}

Rect Path::bounds() const {
    if (elements_.empty()) return {};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    auto add = [&](Point p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    };
    for (const auto& e : elements_) {
        if (e.op == Op::close) continue;
        add(e.p);
        if (e.op == Op::quad || e.op == Op::cubic) add(e.c1);
        if (e.op == Op::cubic) add(e.c2);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Path Path::transformed(double a, double b, double c, double d, double tx, double ty) const {
    auto t = [&](Point p) { return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; };
    Path out;
    for (auto e : elements_) {
        e.p = t(e.p), e.c1 = t(e.c1), e.c2 = t(e.c2);
        out.elements_.push_back(e);
    }
    return out;
}

Path Path::trimmed(double from, double to) const {
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    if (to <= from) return {};
    if (from == 0 && to == 1) return *this;
    // Flatten into segments, then keep the wanted stretch of length.
    struct Seg {
        Point a, b;
        bool startsSubpath;
    };
    std::vector<Seg> segs;
    Point cur{}, start{};
    bool fresh = true;
    auto add = [&](Point b) {
        segs.push_back({cur, b, fresh});
        fresh = false;
        cur = b;
    };
    for (const auto& e : elements_) {
        switch (e.op) {
        case Op::move: cur = start = e.p; fresh = true; break;
        case Op::line: add(e.p); break;
        case Op::quad:
        case Op::cubic: {
            Point c1 = e.c1, c2 = e.c2;
            if (e.op == Op::quad) quadControls(cur, e.c1, e.p, c1, c2);
            Point p0 = cur;
            for (int i = 1; i <= 24; ++i) add(cubicAt(p0, c1, c2, e.p, i / 24.0));
            break;
        }
        case Op::close:
            if (cur.x != start.x || cur.y != start.y) add(start);
            break;
        }
    }
    double total = 0;
    for (const auto& s : segs) total += dist(s.a, s.b);
    Path out;
    if (total <= 0) return out;
    double lo = from * total, hi = to * total, walked = 0;
    bool drawing = false;
    for (const auto& s : segs) {
        double len = dist(s.a, s.b);
        double s0 = walked, s1 = walked + len;
        walked = s1;
        if (s.startsSubpath) drawing = false;
        if (s1 < lo || s0 > hi || len == 0) continue;
        double t0 = std::max(0.0, (lo - s0) / len), t1 = std::min(1.0, (hi - s0) / len);
        if (!drawing) {
            out.move(lerp(s.a, s.b, t0));
            drawing = true;
        }
        out.line(lerp(s.a, s.b, t1));
    }
    return out;
}

void Path::appendTo(cairo_t* cr, size_t first, size_t last) const {
    Point cur{};
    for (size_t i = first; i < last && i < elements_.size(); ++i) {
        const Element& e = elements_[i];
        switch (e.op) {
        case Op::move: cairo_move_to(cr, e.p.x, e.p.y); break;
        case Op::line: cairo_line_to(cr, e.p.x, e.p.y); break;
        case Op::quad: {
            Point c1, c2;
            quadControls(cur, e.c1, e.p, c1, c2);
            cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, e.p.x, e.p.y);
            break;
        }
        case Op::cubic: cairo_curve_to(cr, e.c1.x, e.c1.y, e.c2.x, e.c2.y, e.p.x, e.p.y); break;
        case Op::close: cairo_close_path(cr); break;
        }
        if (e.op != Op::close) cur = e.p;
    }
}

}  // namespace pelko::ui
