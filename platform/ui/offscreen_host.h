// The offscreen host: lays a view out at a size in points and draws it into a bitmap of
// points × scale pixels. It keeps the render tree of its last frame, so consecutive frames
// match their nodes by identity (as the window host does), and takes pointer events through
// ViewHost. Given the run loop as its clock, `render` after `loop.advance(t)` draws time t.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/bitmap.h"
#include "platform/ui/render_tree.h"
#include "platform/ui/view.h"
#include "platform/ui/view_host.h"

namespace pelko::ui {

class OffscreenHost : public ViewHost {
public:
    explicit OffscreenHost(double scale = 2, EnvironmentValues environment = {}, const Clock* clock = nullptr)
        : ViewHost(scale, std::move(environment), clock) {}

    Bitmap render(const View& view, Size size);
    // Draws into a bitmap of the right pixel size that the caller keeps (no allocation per frame).
    void renderInto(Bitmap& target, const View& view, Size size);
    // The last frame's tree at the current time, without a new layout.
    Bitmap snapshot();
    void drawInto(Bitmap& target);
    // Draws only what changed since the last call into a bitmap that still holds that frame
    // (everything the first time); the rectangles drawn.
    std::vector<Rect> drawChangesInto(Bitmap& target);

private:
    uint64_t keptTarget_ = 0;  // the id of the bitmap that holds the last frame
};

// One picture of a view, with a fresh host.
Bitmap renderView(const View& view, Size size, double scale = 2, EnvironmentValues environment = {});

}  // namespace pelko::ui
