#include "notch/notch_shape.h"

#include <algorithm>

namespace pelko {

ui::Path NotchShape::path(const Rect& r) const {
    ui::Path p;
    if (floating) {
        p.addRoundedRect(r, std::min(r.height() * 0.5, bottomRadius), true);
        return p;
    }
    // Every corner is one quadratic curve whose control point is the corner of its square; the
    // radii are used as given (callers keep t + b within half the width and the height).
    const double t = topRadius, b = bottomRadius;
    p.move({r.minX(), r.minY()});
    p.quad({r.minX() + t, r.minY() + t}, {r.minX() + t, r.minY()});
    p.line({r.minX() + t, r.maxY() - b});
    p.quad({r.minX() + t + b, r.maxY()}, {r.minX() + t, r.maxY()});
    p.line({r.maxX() - t - b, r.maxY()});
    p.quad({r.maxX() - t, r.maxY() - b}, {r.maxX() - t, r.maxY()});
    p.line({r.maxX() - t, r.minY() + t});
    p.quad({r.maxX(), r.minY()}, {r.maxX() - t, r.minY()});
    p.close();
    return p;
}

std::shared_ptr<const ui::ShapeImpl> NotchShape::withAnimatableData(const std::vector<double>& data) const {
    if (data.size() != 2) return nullptr;
    return std::make_shared<NotchShape>(data[0], data[1], floating);
}

}  // namespace pelko
