// Shapes: values that give an outline for a rectangle. A shape becomes a view when filled or
// stroked (`Capsule().fill(Color::black)`); used bare as a view it fills with the foreground.
// A shape's animatable data (its numeric parameters) is what an animation interpolates.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/path.h"

namespace pelko::ui {

class View;

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
    double lineWidth = 1;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 10;
    std::vector<double> dash;
    double dashPhase = 0;
};

class ShapeImpl {
public:
    virtual ~ShapeImpl() = default;
    virtual Path path(const Rect& rect) const = 0;
    virtual std::vector<double> animatableData() const { return {}; }
    // A copy with other animatable data; shapes without any return themselves.
    virtual std::shared_ptr<const ShapeImpl> withAnimatableData(const std::vector<double>&) const { return nullptr; }
    // Whether the outline stays inside the rectangle, whatever the rectangle and the data.
    virtual bool staysInside() const { return false; }
    // The outline's bounds for the rectangle and the data, for a shape that knows them without
    // building the outline and whose outline often fills little of the rectangle (bars moving
    // in their frame): a change of the data then damages no more than those.
    virtual std::optional<Rect> outlineBounds(const Rect&, const std::vector<double>&) const { return std::nullopt; }
    // Whether each closed piece of the outline is filled on its own, with the pixels so many
    // separate shapes would give (filled as one path, pieces of different heights share the
    // rasteriser's rows and their edges come out a level or so apart).
    virtual bool fillsPiecesApart() const { return false; }
};

enum class RoundedCornerStyle { circular, continuous };

class Shape {
public:
    Shape() = default;
    explicit Shape(std::shared_ptr<const ShapeImpl> impl) : impl_(std::move(impl)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<ShapeImpl, T>>>
    Shape(T impl) : impl_(std::make_shared<T>(std::move(impl))) {}

    Path path(const Rect& rect) const { return impl_ ? impl_->path(rect) : Path{}; }
    std::vector<double> animatableData() const { return impl_ ? impl_->animatableData() : std::vector<double>{}; }
    Shape withAnimatableData(const std::vector<double>& data) const;
    bool isNull() const { return !impl_; }
    bool staysInside() const { return impl_ && impl_->staysInside(); }
    const ShapeImpl* impl() const { return impl_.get(); }

    // Modifiers that stay shapes.
    Shape inset(double amount) const;
    Shape trim(double from, double to) const;
    Shape rotation(double degrees) const;  // about the centre of the rectangle

    // Turning the shape into a view: see view.h (fill, stroke, strokeBorder).
    View fill(const Paint& paint) const;
    View fill() const;  // with the foreground
    View stroke(const Paint& paint, const StrokeStyle& style) const;
    View stroke(const Paint& paint, double lineWidth = 1) const;
    View strokeBorder(const Paint& paint, double lineWidth = 1) const;
    View strokeBorder(const Paint& paint, const StrokeStyle& style) const;

private:
    std::shared_ptr<const ShapeImpl> impl_;
};

// Base for shape types written elsewhere (`class NotchShape : public ShapeBase<NotchShape>`),
// so their values fill and stroke like the built-in shapes.
template <class Self>
class ShapeBase : public ShapeImpl {
public:
    Shape shape() const { return Shape(std::make_shared<Self>(static_cast<const Self&>(*this))); }
    operator Shape() const { return shape(); }
    template <class... A>
    auto fill(const A&... a) const { return shape().fill(a...); }
    template <class... A>
    auto stroke(const A&... a) const { return shape().stroke(a...); }
    template <class... A>
    auto strokeBorder(const A&... a) const { return shape().strokeBorder(a...); }
};

Shape Rectangle();
Shape RoundedRectangle(double cornerRadius, RoundedCornerStyle style = RoundedCornerStyle::continuous);
Shape UnevenRoundedRectangle(Path::Corners radii, RoundedCornerStyle style = RoundedCornerStyle::continuous);
Shape Capsule(RoundedCornerStyle style = RoundedCornerStyle::continuous);
Shape Circle();  // the largest circle centred in the rectangle
Shape Ellipse();
// A shape from a function of the rectangle, for one-off outlines.
Shape CustomShape(std::function<Path(const Rect&)> outline);

}  // namespace pelko::ui
