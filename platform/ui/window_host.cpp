#include "platform/ui/window_host.h"

#include <algorithm>

#include "platform/ui/pop_up_menu.h"

namespace pelko::ui {

WindowHost::WindowHost(platform::PanelWindow& window, platform::RunLoop& loop, std::function<View()> root,
                       EnvironmentValues environment)
    : window_(window),
      loop_(loop),
      root_(std::move(root)),
      host_(window.backingScale(), std::move(environment), &loop) {
    // The window keeps its pixels: each frame draws and sends only what changed.
    window_.setPartialPainter([this](cairo_t* cr, Size size, double scale, bool whole) {
        host_.setScale(scale);
        return drawChanges(cr, size, whole);
    });
    window_.onMouseEvent = [this](const platform::MouseEvent& e) { mouse(e); };
    window_.onScrollEvent = [this](const platform::ScrollEvent& e) { scroll(e); };
    window_.onKeyEvent = [this](const platform::KeyEvent& e) {
        if (e.down && host_.keyDown({e.keysym, e.text, e.modifiers})) setNeedsDisplay();
    };
    window_.onKeyChange = [this](bool key) {
        host_.setKeyWindow(key);
        setNeedsDisplay();
    };
    host_.setKeyWindow(window_.isKeyWindow());
    // A press, a hover, a view's own state or a text edit changed what the views read.
    host_.needsDisplay = [this] { setNeedsDisplay(); };
    // A view observing a model of its own: it alone is laid out again.
    host_.needsFrame = [this] { window_.setNeedsDisplay(); };
    host_.focusChanged = [this](bool) { setNeedsDisplay(); };
    host_.cursorChanged = [this](Cursor cursor) { window_.setCursor(cursor); };
    host_.showContextMenu = [this](const ContextMenu& menu) {
        MenuPresenter::shared().popUp(rebuildingAfter(menu.items), global(menu.location));
    };
    host_.showPopUpMenu = [this](std::vector<MenuItem> items, Rect under) {
        // The rectangle in global points: its bottom edge is the lower y.
        Point bottomLeft = global({under.minX(), under.maxY()});
        MenuPresenter::shared().popUp(rebuildingAfter(std::move(items)),
                                      Rect{bottomLeft.x, bottomLeft.y, under.width(), under.height()});
    };
}

WindowHost::~WindowHost() {
    *alive_ = false;
    window_.setPainter({});
    window_.onMouseEvent = nullptr;
    window_.onScrollEvent = nullptr;
    window_.onKeyEvent = nullptr;
    window_.onKeyChange = nullptr;
}

Point WindowHost::global(Point local) const {
    Rect frame = window_.frame();
    return {frame.minX() + local.x, frame.maxY() - local.y};
}

void WindowHost::draw(cairo_t* cr, Size size) {
    layOut(size);
    host_.draw(cr);
}

std::vector<Rect> WindowHost::drawChanges(cairo_t* cr, Size size, bool whole) {
    layOut(size);
    return host_.drawChanges(cr, whole);
}

std::vector<MenuItem> WindowHost::rebuildingAfter(std::vector<MenuItem> items) {
    for (MenuItem& item : items) {
        if (item.action)
            item.action = [this, alive = std::weak_ptr<bool>(alive_), action = std::move(item.action)] {
                action();
                if (auto a = alive.lock(); a && *a) setNeedsDisplay();
            };
        item.submenu = rebuildingAfter(std::move(item.submenu));
        if (item.alternate) item.alternate = std::make_shared<const MenuItem>(rebuildingAfter({*item.alternate})[0]);
    }
    return items;
}

void WindowHost::layOut(Size size) {
    ++frames_;
    // The root view is built only when what it reads may have changed; otherwise the host lays
    // out what changes by itself where it stands, or only samples the animations.
    if (stale_ || size != size_ || !host_.renderTree()) {
        stale_ = false;
        size_ = size;
        ++builds_;
        host_.update(root_(), size);
    } else {
        host_.refresh();
    }
    nextFrame_.cancel();
    if (auto deadline = host_.nextDeadline()) {
        double wait = std::max(*deadline - loop_.uptime(), frameInterval);
        nextFrame_ = loop_.schedule(wait, [this] { window_.setNeedsDisplay(); });
    }
}

void WindowHost::mouse(const platform::MouseEvent& event) {
    using Kind = platform::MouseEventKind;
    auto button = event.button == platform::MouseButton::right ? MouseButton::secondary : MouseButton::primary;
    switch (event.kind) {
        case Kind::moved:
        case Kind::entered:
            host_.pointerMoved(event.location);
            // A drag's changes go to the models the root view reads.
            if (pressed_) setNeedsDisplay();
            break;
        case Kind::exited:
            host_.pointerExited();
            break;
        case Kind::down:
            pressed_ = true;
            host_.pointerDown(event.location, button, event.clickCount, event.modifiers);
            setNeedsDisplay();
            break;
        case Kind::up:
            pressed_ = false;
            host_.pointerUp(event.location);
            setNeedsDisplay();
            break;
    }
}

void WindowHost::scroll(const platform::ScrollEvent& event) {
    Rect frame = window_.frame();
    ScrollEvent e;
    e.location = {event.location.x - frame.minX(), frame.maxY() - event.location.y};
    e.deltaX = event.scrollingDeltaX;
    e.deltaY = event.scrollingDeltaY;
    e.precise = event.hasPreciseScrollingDeltas;
    if (host_.scrollWheel(e)) setNeedsDisplay();
}

}  // namespace pelko::ui
