// Hosts the notch's root view in a panel through the view kit's host: a paint after a change of
// the view model (or a press, a scroll, a drop, a new size) rebuilds the view for the view
// model and lays it out at the panel's size; other paints (animations, timelines, the views
// that observe a model of their own) lay out only what changes by itself. Animations and
// timelines ask for their next frame through the host's deadline; the panel's pointer events
// go to the views' hit testing. Nothing else asks for a repaint, so an idle notch draws nothing.
//
// The root view comes from a function set at start-up (setRootView), so the host does not
// depend on the composition views; without one it draws nothing. Keys the panel hears go to
// the focused text field, and with Control to the main menu's edit items.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/panel_window.h"
#include "platform/published.h"
#include "platform/run_loop.h"
#include "platform/ui/view.h"
#include "platform/ui/view_host.h"

namespace pelko {

class NotchViewModel;

class NotchHostingView {
public:
    using RootView = std::function<ui::View(NotchViewModel&)>;
    // The fastest the host redraws while something moves.
    static constexpr double frameInterval = 1.0 / 60;
    // While an observed change comes about once a frame (the visualiser's levels, one a sound
    // block), an animation's frame waits at most this long for the next, so that the change
    // draws it in its own wake-up.
    static constexpr double maxFrameDelay = frameInterval / 2;
    // Changes draw at once while the frames of the last moments stay within the frame rate:
    // a change may come this many frames early (sound blocks arrive unevenly under load).
    static constexpr double earlyFrames = 2;
    // Frames never wait for so long after the root view was built anew with an animation.
    static constexpr double fullRateAfterUpdate = 1;
    // How long the notch stays closed before the drawing's caches are let go.
    static constexpr double releaseAfter = 60;
    // How long after closing Cairo's glyphs of the text the animations drew at passing scales
    // go: once the closing has run, no frame draws at those scales again.
    static constexpr double scaledGlyphsAfter = 1;

    NotchHostingView(platform::PanelWindow& panel, NotchViewModel& vm, platform::RunLoop& loop);
    ~NotchHostingView();
    NotchHostingView(const NotchHostingView&) = delete;
    NotchHostingView& operator=(const NotchHostingView&) = delete;

    // The program's root view; the composition views install theirs before the controller starts.
    static void setRootView(RootView make);
    static bool hasRootView();

    // Draws one frame whole.
    void draw(cairo_t* cr, Size size, double scale);
    // Draws what changed since the last frame into the panel's kept pixels (the panel's
    // painter), or everything when `whole`; the rectangles drawn.
    std::vector<Rect> drawChanges(cairo_t* cr, Size size, bool whole);
    // The panel's events, for the views under the pointer and the field with the focus.
    void mouse(const platform::MouseEvent& event);
    void scroll(const platform::ScrollEvent& event);
    bool key(const platform::KeyEvent& event);
    // Whether a text field in the notch has the keyboard focus; the controller lets the panel
    // take the keyboard only then. Called with every change.
    bool hasFocusedField() const { return !host_.focusedField().empty(); }
    std::function<void(bool)> onFieldFocus;

    ui::ViewHost& host() { return host_; }
    int frames() const { return frames_; }
    // Another window that drew through the shared caches went (the welcome guide): they go
    // `releaseAfter` on, as after the notch closes, unless the notch is open by then.
    void releaseCachesLater();

private:
    // Lays the root view out for this frame and asks for the next one; false without a root view.
    bool layOut(Size size);
    // A repaint that builds the root view anew.
    void rebuild();
    // A repaint for an observed view: at once while the frame rate allows, else when it does.
    void requestFrame();
    // Keeps the rhythm of the observed changes: whether they come about once a frame.
    void noteChange(double now);
    bool changesFlow(double now) const;
    // How many frames may be drawn at once without going over the frame rate.
    double frameAllowance(double now) const;
    static constexpr double sameChange = 0.001;

    platform::PanelWindow& panel_;
    NotchViewModel& vm_;
    platform::RunLoop& loop_;
    ui::ViewHost host_;
    // Set again every frame while something moves: each keeps its entry in the loop.
    platform::ReusableTimer nextFrame_, pacedFrame_;
    int frames_ = 0;
    bool stale_ = true;  // what the root view reads changed since it was last built
    Size size_;
    double lastUpdate_ = -1;
    double allowance_ = earlyFrames, allowanceAt_ = 0;
    double lastChange_ = -1, changeGap_ = 0;  // the gaps' running mean; 0: no rhythm
    Subscription changes_, openness_;
    platform::Cancellable release_;
    platform::Cancellable scaledGlyphs_;
};

}  // namespace pelko
