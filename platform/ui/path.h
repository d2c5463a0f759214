// A vector outline in points: moves, lines, quadratic and cubic curves. Quadratic curves are
// kept as written (tests read the points back) and become cubics only when drawn.
#pragma once

#include <span>
#include <vector>

#include "platform/geometry.h"

typedef struct _cairo cairo_t;

namespace pelko::ui {

class Path {
public:
    enum class Op { move, line, quad, cubic, close };
    struct Element {
        Op op;
        Point p;      // end point
        Point c1{};   // control point (quad, cubic)
        Point c2{};   // second control point (cubic)
        bool operator==(const Element&) const = default;
    };

    void move(Point p) { elements_.push_back({Op::move, p}); }
    void line(Point p) { elements_.push_back({Op::line, p}); }
    void quad(Point p, Point control) { elements_.push_back({Op::quad, p, control}); }
    void cubic(Point p, Point c1, Point c2) { elements_.push_back({Op::cubic, p, c1, c2}); }
    void close() { elements_.push_back({Op::close, {}}); }

    void addRect(const Rect& r);
    void addEllipse(const Rect& r);
    // Per-corner radii; continuous corners follow the platform's smooth (not circular) curve.
    struct Corners {
        double topLeading = 0, bottomLeading = 0, bottomTrailing = 0, topTrailing = 0;
    };
    void addRoundedRect(const Rect& r, Corners radii, bool continuous = true);
    void addRoundedRect(const Rect& r, double radius, bool continuous = true) {
        addRoundedRect(r, Corners{radius, radius, radius, radius}, continuous);
    }

    const std::vector<Element>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }
    Rect bounds() const;  // of the points, control points included
    // Whether the outline passes within `reach` of any of the rectangles (each piece judged by
    // the boxes of its points, which hold its curve, halved where they are near but large).
    // Closely, it is judged by the distance, to within a tenth of the reach; otherwise it may
    // be taken as near at up to twice the reach (or more, by a box's corner).
    bool passesNear(std::span<const Rect> rects, double reach, bool closely = false) const;
    // How far a mitred stroke's ink reaches from the outline, in half line widths: at its
    // sharpest corner within the miter limit (a sharper one is bevelled), else 1.
    double miterReach(double miterLimit) const;
    // Each piece as a polygon whose lines stay within `flatness` of its curves.
    std::vector<std::vector<Point>> flattened(double flatness) const;

    // The part between two fractions of the outline's length (0…1), as a stroke would trace it.
    Path trimmed(double from, double to) const;
    Path transformed(double a, double b, double c, double d, double tx, double ty) const;

    void appendTo(cairo_t* cr) const { appendTo(cr, 0, elements_.size()); }
    // The elements from `first` up to `last`, which starts with a move.
    void appendTo(cairo_t* cr, size_t first, size_t last) const;

private:
    std::vector<Element> elements_;
};

}  // namespace pelko::ui
