/*
 * Supplies the built-in outlines and the changes that turn one shape into another. A factory puts
 * an implementation inside a Shape, and a request for a path hands the rectangle down to it,
 * through any wrappers to the shape they hold. Implementations are not altered once made: new
 * animatable data yields a new object, so Shapes sharing the old one keep their outline. The data
 * is a flat list of numbers, and its order is the contract between reading it and putting it back.
 */
#include "platform/ui/shape.h"

#include <algorithm>
#include <cmath>

namespace pelko::ui {

namespace {

// Keeps the base class's null answer to new data, so Shape::withAnimatableData gives the same
// shape back.
class FunctionShape : public ShapeImpl {
public:
    explicit FunctionShape(std::function<Path(const Rect&)> f, bool inside = false)
        : f_(std::move(f)), inside_(inside) {}
    Path path(const Rect& r) const override { return f_(r); }
    bool staysInside() const override { return inside_; }

private:
    std::function<Path(const Rect&)> f_;
    bool inside_;
};

class RoundedRectShape : public ShapeImpl {
public:
    RoundedRectShape(Path::Corners c, bool continuous, bool capsule) : c_(c), continuous_(continuous), capsule_(capsule) {}
    Path path(const Rect& r) const override {
        Path p;
        if (capsule_) {
            // Half the shorter side, worked out anew for the rectangle given: 40 by 20 gets a
            // radius of 10. A capsule therefore has no data to animate.
            double h = std::min(r.width(), r.height()) / 2;
            p.addRoundedRect(r, h, false);  // a stadium: its ends are half circles
        } else {
            p.addRoundedRect(r, c_, continuous_);
        }
        return p;
    }
    std::vector<double> animatableData() const override {
        if (capsule_) return {};
        // This order must match the one in which withAnimatableData fills the corners, or an
        // animation would swap them.
        return {c_.topLeading, c_.bottomLeading, c_.bottomTrailing, c_.topTrailing};
    }
    std::shared_ptr<const ShapeImpl> withAnimatableData(const std::vector<double>& d) const override {
        // Null for a list of the wrong length leaves the calling Shape as it was.
        if (capsule_ || d.size() != 4) return nullptr;
        return std::make_shared<RoundedRectShape>(Path::Corners{d[0], d[1], d[2], d[3]}, continuous_, false);
    }
    bool staysInside() const override { return true; }

private:
    Path::Corners c_;
    bool continuous_, capsule_;
};

// Wraps another shape and changes its outline; forwards the animatable data.
class DerivedShape : public ShapeImpl {
public:
    enum class Kind { inset, trim, rotation };
    DerivedShape(Shape base, Kind kind, double a, double b) : base_(std::move(base)), kind_(kind), a_(a), b_(b) {}
    Path path(const Rect& r) const override {
        switch (kind_) {
        case Kind::inset: return base_.path(r.insetBy(a_, a_));
        case Kind::trim: return base_.path(r).trimmed(a_, b_);
        case Kind::rotation: {
            double t = a_ * M_PI / 180, c = std::cos(t), s = std::sin(t);
            double cx = r.midX(), cy = r.midY();
            // The last two terms hold the centre in place: at 90 degrees about (10, 10) they are
            // 20 and 0, so (20, 10) goes to (10, 20).
            return base_.path(r).transformed(c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy);
        }
        }
        return {};
    }
    std::vector<double> animatableData() const override {
        auto d = base_.animatableData();
        // The wrapper's own two numbers go last, so nested wrappers peel off from the end. A
        // radius of 8 inset by 3 gives 8, 8, 8, 8, 3, 0.
        d.push_back(a_);
        d.push_back(b_);
        return d;
    }
    std::shared_ptr<const ShapeImpl> withAnimatableData(const std::vector<double>& d) const override {
        if (d.size() < 2) return nullptr;
        std::vector<double> head(d.begin(), d.end() - 2);
        // A base that refuses its part of the list stays itself, while the two numbers still
        // change.
        return std::make_shared<DerivedShape>(base_.withAnimatableData(head), kind_, d[d.size() - 2], d.back());
    }
    // Inset (not outset) or trimmed, the outline stays where the base's does.
    bool staysInside() const override {
        // A rotation makes no promise: a square's corners leave it at 45 degrees.
        return (kind_ == Kind::trim || (kind_ == Kind::inset && a_ >= 0)) && base_.staysInside();
    }

private:
    Shape base_;
    Kind kind_;
    double a_, b_;
};

}  // namespace

Shape Shape::withAnimatableData(const std::vector<double>& data) const {
    if (!impl_) return *this;
    auto next = impl_->withAnimatableData(data);
    return next ? Shape(next) : *this;
}

Shape Shape::inset(double amount) const { return Shape(DerivedShape(*this, DerivedShape::Kind::inset, amount, 0)); }
Shape Shape::trim(double from, double to) const { return Shape(DerivedShape(*this, DerivedShape::Kind::trim, from, to)); }
Shape Shape::rotation(double degrees) const {
    return Shape(DerivedShape(*this, DerivedShape::Kind::rotation, degrees, 0));
}

Shape Rectangle() {
    return Shape(FunctionShape(
        [](const Rect& r) {
            Path p;
            p.addRect(r);
            return p;
        },
        true));
}

Shape RoundedRectangle(double radius, RoundedCornerStyle style) {
    return Shape(RoundedRectShape({radius, radius, radius, radius}, style == RoundedCornerStyle::continuous, false));
}

Shape UnevenRoundedRectangle(Path::Corners radii, RoundedCornerStyle style) {
    return Shape(RoundedRectShape(radii, style == RoundedCornerStyle::continuous, false));
}

// The style is ignored, as the ends are half circles either way.
Shape Capsule(RoundedCornerStyle) { return Shape(RoundedRectShape({}, false, true)); }

Shape Circle() {
    return Shape(FunctionShape(
        [](const Rect& r) {
            double d = std::min(r.width(), r.height());
            Path p;
            p.addEllipse({r.midX() - d / 2, r.midY() - d / 2, d, d});
            return p;
        },
        true));
}

Shape Ellipse() {
    return Shape(FunctionShape(
        [](const Rect& r) {
            Path p;
            p.addEllipse(r);
            return p;
        },
        true));
}

// Makes no promise to stay inside the rectangle, since the function may draw anywhere.
Shape CustomShape(std::function<Path(const Rect&)> outline) { return Shape(FunctionShape(std::move(outline))); }

}  // namespace pelko::ui
