// Hosts a view tree in one of the program's windows. A paint after a change the owner reported
// (setNeedsDisplay(): a model the view reads changed), after the window's own input (a press, a
// drag, the wheel, a key, a menu's action, the keyboard focus) or at a new size builds the root
// view anew and lays it out at the window's size; other paints (an animation's frames, a
// timeline's entries, a view observing a model of its own) lay out only what changes by itself,
// or only sample the animations. Animations and timelines ask for their next frame through the
// host's deadline; context and pop-up menus open at the right place on screen. Nothing else
// redraws, so an idle window draws nothing. The window keeps its pixels, and a frame redraws
// and sends only the rectangles that changed.
#pragma once

#include <functional>
#include <memory>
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

    // A model the root view reads changed: the next paint builds it anew.
    void setNeedsDisplay() {
        stale_ = true;
        window_.setNeedsDisplay();
    }
    // Draws one frame whole.
    void draw(cairo_t* cr, Size size);
    // Draws what changed since the last frame into the window's kept pixels (the window's
    // painter), or everything when `whole`; the rectangles drawn.
    std::vector<Rect> drawChanges(cairo_t* cr, Size size, bool whole);

    ViewHost& host() { return host_; }
    int frames() const { return frames_; }
    // How many frames built the root view anew.
    int builds() const { return builds_; }

private:
    void mouse(const platform::MouseEvent& event);
    void scroll(const platform::ScrollEvent& event);
    // Lays the root view out for this frame and asks for the next one.
    void layOut(Size size);
    // A menu's items whose actions, run later, have the next paint build the root view anew.
    std::vector<MenuItem> rebuildingAfter(std::vector<MenuItem> items);
    // A point of the window (y down) in global points (y up).
    Point global(Point local) const;

    platform::PanelWindow& window_;
    platform::RunLoop& loop_;
    std::function<View()> root_;
    ViewHost host_;
    platform::Cancellable nextFrame_;
    int frames_ = 0, builds_ = 0;
    bool stale_ = true;     // what the root view reads may have changed since it was built
    bool pressed_ = false;  // a button is held: moves are drags
    Size size_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::ui
