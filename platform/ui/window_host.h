// Hosts a view tree in one of the program's windows: each paint rebuilds the root view and
// lays it out at the window's size; animations and timelines ask for their next frame through
// the host's deadline; the window's pointer, wheel and key events go to the views; context and
// pop-up menus open at the right place on screen. The owner calls setNeedsDisplay() when a
// model the view reads changes; nothing else redraws, so an idle window draws nothing. The
// window keeps its pixels, and a frame redraws and sends only the rectangles that changed.
#pragma once

#include <functional>
#include <vector>

#include "platform/panel_window.h"
#include "platform/run_loop.h"
#include "platform/ui/view.h"
#include "platform/ui/view_host.h"

namespace pelko::ui {

class WindowHost {
public:
    static constexpr double frameInterval = 1.0 / 60;

    WindowHost(platform::PanelWindow& window, platform::RunLoop& loop, std::function<View()> root,
               EnvironmentValues environment = {});
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    void setNeedsDisplay() { window_.setNeedsDisplay(); }
    // Draws one frame whole.
    void draw(cairo_t* cr, Size size);
    // Draws what changed since the last frame into the window's kept pixels (the window's
    // painter), or everything when `whole`; the rectangles drawn.
    std::vector<Rect> drawChanges(cairo_t* cr, Size size, bool whole);

    ViewHost& host() { return host_; }
    int frames() const { return frames_; }

private:
    void mouse(const platform::MouseEvent& event);
    void scroll(const platform::ScrollEvent& event);
    // Lays the root view out for this frame and asks for the next one.
    void layOut(Size size);
    // A point of the window (y down) in global points (y up).
    Point global(Point local) const;

    platform::PanelWindow& window_;
    platform::RunLoop& loop_;
    std::function<View()> root_;
    ViewHost host_;
    platform::Cancellable nextFrame_;
    int frames_ = 0;
};

}  // namespace pelko::ui
