// The outline of the notch body: the top edge spans the full width, two concave flares of
// topRadius lead down into the body and the bottom corners are rounded by bottomRadius. The
// floating form is a free-standing rounded rectangle (screens without a camera housing).
// Both radii are the shape's animatable data; `floating` switches at once.
#pragma once

#include "platform/ui/shape.h"

namespace pelko {

class NotchShape : public ui::ShapeBase<NotchShape> {
public:
    NotchShape(double topRadius, double bottomRadius, bool floating = false)
        : topRadius(topRadius), bottomRadius(bottomRadius), floating(floating) {}

    ui::Path path(const Rect& rect) const override;
    std::vector<double> animatableData() const override { return {topRadius, bottomRadius}; }
    std::shared_ptr<const ui::ShapeImpl> withAnimatableData(const std::vector<double>& data) const override;

    double topRadius, bottomRadius;
    bool floating;
};

}  // namespace pelko
