// The offscreen host: lays a view out at a size in points and draws it into a bitmap of
// points × scale pixels. It keeps the render tree of its last frame, so consecutive frames
// match their nodes by identity (as the window host does).
#pragma once

#include <memory>

#include "platform/ui/bitmap.h"
#include "platform/ui/render_tree.h"
#include "platform/ui/view.h"

namespace pelko::ui {

class OffscreenHost {
public:
    explicit OffscreenHost(double scale = 2, EnvironmentValues environment = {});

    Bitmap render(const View& view, Size size);
    // Draws into a bitmap of the right pixel size that the caller keeps (no allocation per frame).
    void renderInto(Bitmap& target, const View& view, Size size);

    const RenderNode* renderTree() const { return tree_.get(); }
    EnvironmentValues& environment() { return *env_; }
    double scale() const { return scale_; }
    int lastMeasureCalls() const { return lastMeasureCalls_; }

private:
    double scale_;
    std::shared_ptr<EnvironmentValues> env_;
    std::unique_ptr<RenderNode> tree_;
    int lastMeasureCalls_ = 0;
};

// One picture of a view, with a fresh host.
Bitmap renderView(const View& view, Size size, double scale = 2, EnvironmentValues environment = {});

}  // namespace pelko::ui
