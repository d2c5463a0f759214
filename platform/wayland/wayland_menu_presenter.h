// Pop-up and context menus on Wayland: each open level is an xdg_popup drawn by the view kit,
// hung from the surface of the program's that the pointer was last over (a submenu from the
// level before it), holding the seat's grab from the press or key that opened it. The
// compositor ends the menu (popup_done) on a press anywhere outside it; keys go to it while it
// is open.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/menu_windows.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_panel_window.h"

namespace pelko::platform {

class WaylandMenuPresenter final : public ui::WindowMenuPresenter {
public:
    explicit WaylandMenuPresenter(WaylandConnection& connection);
    ~WaylandMenuPresenter() override;

    // The window of each open level, outermost first (tests look at them).
    std::vector<const WaylandPanelWindow*> windows() const;

private:
    void show(std::vector<ui::MenuItem> items, Anchor anchor, Closed closed) override;
    void released() override { parent_ = nullptr; }
    std::unique_ptr<PanelWindow> makeLevel(size_t level, Rect frame);
    void pointer(const WaylandPointerEvent& e);
    void key(const WaylandKeyEvent& e);
    bool isLevel(wl_surface* surface) const;
    Rect screenBounds(Point near) const;

    WaylandConnection& connection_;
    WaylandPanelWindow* parent_ = nullptr;
    uint32_t serial_ = 0;
    Subscription pointer_, keys_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
