// The colour sampler on X: the pointer and keyboard are grabbed on the root window with a
// crosshair pointer; a primary click reads the one pixel under it from the root window (what
// the screen shows there), any other button or Escape cancels. The grabs are released however
// it ends, also when the sampler goes away first.
#pragma once

#include <xcb/xcb.h>

#include "platform/colour_sampler.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard.h"

namespace pelko::platform {

class X11ColourSampler final : public ColourSampler {
public:
    X11ColourSampler(X11Connection& connection, X11Keyboard& keyboard, RunLoop& loop);
    ~X11ColourSampler() override;

    // A second request while one is showing ends the first as cancelled. A grab that cannot
    // be had (another program holds one) cancels at once.
    void sample(std::function<void(std::optional<Color>)> done) override;
    bool isSampling() const { return bool(done_); }

    // The colour of one Z-format pixel of the root window's visual.
    static Color colourOf(uint32_t pixel, const xcb_visualtype_t& visual);

private:
    void handle(xcb_generic_event_t* event);
    std::optional<Color> pixelAt(int16_t x, int16_t y);
    void finish(std::optional<Color> picked);

    X11Connection& connection_;
    X11Keyboard& keyboard_;
    RunLoop& loop_;
    std::function<void(std::optional<Color>)> done_;
    Subscription events_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelko::platform
