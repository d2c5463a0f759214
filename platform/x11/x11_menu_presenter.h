// Pop-up menus on X: each open level of the menu is an override-redirect window drawn by the
// view kit (MenuLevelView), and the menu holds the pointer and the keyboard grabbed while it
// is open, so that a press anywhere else dismisses it. The grabs are released whenever the
// menu closes, however it closes (a pick, Escape, an outside press, cancel, or this object
// going away). Under Xwayland a grab sees no presses on Wayland windows: there the menu also
// takes the X focus, and closes when it loses it (the compositor moves it off X as such a
// window is clicked); the pointer is then away from the program's windows.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/published.h"
#include "platform/ui/menu_windows.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard.h"
#include "platform/x11/x11_panel_window.h"

namespace pelko::platform {

class X11MenuPresenter final : public ui::WindowMenuPresenter {
public:
    X11MenuPresenter(X11Connection& connection, X11Keyboard& keyboard);
    ~X11MenuPresenter() override;

    // The window of each open level, outermost first (tests look at them).
    std::vector<const X11PanelWindow*> windows() const;
    // Whether the pointer grab is held.
    bool grabsPointer() const { return grabbed_; }

private:
    void show(std::vector<ui::MenuItem> items, Anchor anchor, Closed closed) override;
    void released() override;
    void handle(xcb_generic_event_t* event);
    bool grab();
    Rect screenBounds(Point near) const;

    X11Connection& connection_;
    X11Keyboard& keyboard_;
    bool grabbed_ = false;
    bool focused_ = false;
    xcb_window_t focusBefore_ = XCB_NONE;
    Subscription events_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
