/*
 * Turns a request for a menu into a chain of popup windows and feeds the seat's input to the
 * menu's tracker. show() settles parent_ and serial_ before it calls begin(), because makeLevel(),
 * handed to the base class as its window factory, reads both. Pointer and key events arrive
 * through the connection's streams, count only when they fall on an open level, and what the
 * tracker answers goes to apply().
 */
#include "platform/wayland/wayland_menu_presenter.h"

#include "platform/screens.h"
#include "platform/wayland/wayland_keyboard.h"

namespace pelko::platform {

WaylandMenuPresenter::WaylandMenuPresenter(WaylandConnection& connection)
    : WindowMenuPresenter(connection.loop(), [this](size_t level, Rect frame) { return makeLevel(level, frame); }),
      connection_(connection) {
    pointer_ = connection.pointerEvents.subscribe([this](const WaylandPointerEvent& e) { pointer(e); });
    keys_ = connection.keyEvents.subscribe([this](const WaylandKeyEvent& e) { key(e); });
}

// The subscriptions end before abandon(), so no event reaches the tracker while the menu is given
// up.
WaylandMenuPresenter::~WaylandMenuPresenter() {
    *alive_ = false;
    pointer_.cancel();
    keys_.cancel();
    abandon();
}

std::vector<const WaylandPanelWindow*> WaylandMenuPresenter::windows() const {
    std::vector<const WaylandPanelWindow*> out;
    for (size_t i = 0; i < windows_.size(); ++i) out.push_back(static_cast<const WaylandPanelWindow*>(&windows_[i]));
    return out;
}

Rect WaylandMenuPresenter::screenBounds(Point near) const {
    const auto screens = ScreensService::shared().screens();
    for (const auto& screen : screens)
        if (screen.frame.contains(near)) return screen.frame;
    // With no screen known, a square of 10000 points starting at the point stands in, so the menu
    // still has bounds.
    return screens.empty() ? Rect{near, {1e4, 1e4}} : screens.front().frame;
}

void WaylandMenuPresenter::show(std::vector<ui::MenuItem> items, Anchor anchor, Closed closed) {
    // A popup hangs from one of the program's surfaces: the one the pointer is over, else the
    // one with the keyboard, else the first shown panel.
    parent_ = WaylandPanelWindow::owning(connection_.pointerSurface());
    if (!parent_) parent_ = WaylandPanelWindow::owning(connection_.keyboard().focus());
    // A surface not yet configured cannot carry a popup, so it is passed over like a missing one.
    if (!parent_ || !parent_->isConfigured()) parent_ = WaylandPanelWindow::firstShownPanel();
    serial_ = connection_.inputSerial();
    Point near = std::holds_alternative<Point>(anchor) ? std::get<Point>(anchor) : std::get<Rect>(anchor).origin;
    // The answer is posted, so closed runs from the loop and not inside show().
    if (!parent_) {
        // No surface of the program's is shown to hang it from: it is dismissed at once.
        loop_.post([closed = std::move(closed)] { finish(closed, std::nullopt); });
        return;
    }
    begin(std::move(items), anchor, screenBounds(near), std::move(closed));
}

std::unique_ptr<PanelWindow> WaylandMenuPresenter::makeLevel(size_t level, Rect frame) {
    // Level 2 hangs from windows_[1], so a level's predecessor must be in windows_ before the
    // level is made.
    WaylandPanelWindow* parent = level == 0 ? parent_ : static_cast<WaylandPanelWindow*>(&windows_[level - 1]);
    auto window = std::make_unique<WaylandPanelWindow>(connection_, frame, WaylandPanelWindow::Role::popUpMenu,
                                                       WindowStyle{}, WaylandPopupParent{parent, serial_});
    std::weak_ptr<bool> alive = alive_;
    window->onPopupDone = [this, alive] {
        if (alive.lock()) close(std::nullopt);
    };
    return window;
}

bool WaylandMenuPresenter::isLevel(wl_surface* surface) const {
    for (size_t i = 0; i < windows_.size(); ++i)
        if (static_cast<const WaylandPanelWindow&>(windows_[i]).surface() == surface) return true;
    return false;
}

void WaylandMenuPresenter::pointer(const WaylandPointerEvent& e) {
    // The streams carry the events of other surfaces too, and tracker_ is null while no menu is
    // open.
    if (!tracker_ || !isLevel(e.surface)) return;
    using Kind = WaylandPointerEvent::Kind;
    switch (e.kind) {
        case Kind::enter:
        case Kind::motion:
            apply(tracker_->pointerMoved(e.global));
            break;
        case Kind::button:
            if (e.button == MouseButton::other) break;
            apply(e.pressed ? tracker_->pointerDown(e.global) : tracker_->pointerUp(e.global));
            break;
        case Kind::leave:
        case Kind::scroll:
            break;
    }
}

void WaylandMenuPresenter::key(const WaylandKeyEvent& e) {
    if (!tracker_ || e.kind != WaylandKeyEvent::Kind::key || !isLevel(e.surface)) return;
    // Releases are passed on as well as presses; the tracker tells them apart by the flag.
    apply(tracker_->key(e.key.keysym, e.key.down));
}

}  // namespace pelko::platform
