// Hosts the notch's root view in a panel: every paint rebuilds the view for the view model,
// lays it out at the panel's size, carries the presented values over from the last frame and
// draws the render tree. A change of the view model asks for one repaint; nothing else does,
// so an idle notch draws nothing.
//
// The root view comes from a function set at start-up (setRootView), so the host does not
// depend on the composition views; without one it draws nothing.
#pragma once

#include <functional>
#include <memory>

#include "platform/panel_window.h"
#include "platform/published.h"
#include "platform/ui/render_tree.h"
#include "platform/ui/view.h"

namespace pelko {

class NotchViewModel;

class NotchHostingView {
public:
    using RootView = std::function<ui::View(NotchViewModel&)>;

    NotchHostingView(platform::PanelWindow& panel, NotchViewModel& vm);
    ~NotchHostingView();
    NotchHostingView(const NotchHostingView&) = delete;
    NotchHostingView& operator=(const NotchHostingView&) = delete;

    // The program's root view; the composition views install theirs before the controller starts.
    static void setRootView(RootView make);
    static bool hasRootView();

    // Draws one frame (the panel's painter).
    void draw(cairo_t* cr, Size size, double scale);
    const ui::RenderNode* renderTree() const { return tree_.get(); }
    int frames() const { return frames_; }

private:
    platform::PanelWindow& panel_;
    NotchViewModel& vm_;
    std::unique_ptr<ui::RenderNode> tree_;
    int frames_ = 0;
    Subscription changes_;
};

}  // namespace pelko
