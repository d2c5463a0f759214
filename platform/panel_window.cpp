/*
 * Keeps windows as plain state and counters, and reaches the shared window system through a
 * service slot. MemoryWindowSystem lists raw pointers to its panels, while each panel holds that
 * list weakly and takes itself out on destruction, so either side may go first. The send methods
 * play the display server: they test the panel's state before they call its owner's handler.
 */
#include "platform/panel_window.h"

#include <algorithm>
#include <utility>

#include "platform/service_slot.h"

namespace pelko::platform {

WindowSystem& WindowSystem::shared() {
    static MemoryWindowSystem fallback;
    return ServiceSlot<WindowSystem>::get(fallback);
}

void WindowSystem::setShared(WindowSystem* system) { ServiceSlot<WindowSystem>::set(system); }

MemoryPanelWindow::~MemoryPanelWindow() {
    if (auto list = registry_.lock()) std::erase(*list, this);
}

void MemoryPanelWindow::setFrame(Rect frame) {
    if (frame.size != frame_.size) needsDisplay_ = true;
    frame_ = frame;
}

void MemoryPanelWindow::orderFront() {
    visible_ = true;
    ++fronts_;
}

void MemoryPanelWindow::orderOut() {
    visible_ = false;
    ++outs_;
    // The exchange clears key_ before the callback, so a handler that asks isKeyWindow() gets
    // false, and a panel without the focus reports no loss.
    if (std::exchange(key_, false) && onKeyChange) onKeyChange(false);
}

void MemoryPanelWindow::setAcceptsTyping(bool accepts) {
    acceptsTyping_ = accepts;
    if (!accepts) key_ = false;
}

void MemoryPanelWindow::makeKey() {
    // A panel that is already key stops here, so repeated presses do not report the focus again.
    if (!acceptsTyping_ || !visible_ || key_) return;
    key_ = true;
    if (onKeyChange) onKeyChange(true);
}

void MemoryPanelWindow::sendCloseRequest() {
    if (style_ && visible_ && onCloseRequest) onCloseRequest();
}

void MemoryPanelWindow::paintInto(cairo_t* cr) {
    // Cleared before the painter runs, so a setNeedsDisplay() made while painting still asks for
    // the next paint.
    needsDisplay_ = false;
    ++paints_;
    if (painter_) painter_(cr, frame_.size, scale_);
}

void MemoryPanelWindow::sendMouse(const MouseEvent& event) {
    if (ignoresMouse_ || !visible_) return;
    // As on the display server: a left press on a panel that accepts typing makes it key.
    if (event.kind == MouseEventKind::down && event.button == MouseButton::left) makeKey();
    if (onMouseEvent) onMouseEvent(event);
}

void MemoryPanelWindow::sendScroll(const ScrollEvent& event) {
    if (!ignoresMouse_ && visible_ && onScrollEvent) onScrollEvent(event);
}

void MemoryPanelWindow::sendKey(const KeyEvent& event) {
    if (key_ && onKeyEvent) onKeyEvent(event);
}

std::unique_ptr<PanelWindow> MemoryWindowSystem::makePanel(Rect frame) {
    auto panel = std::make_unique<MemoryPanelWindow>(frame);
    panel->registry_ = live_;
    live_->push_back(panel.get());
    return panel;
}

std::unique_ptr<PanelWindow> MemoryWindowSystem::makeWindow(Rect frame, const WindowStyle& style) {
    auto window = makePanel(frame);
    // The cast holds because makePanel() above creates nothing but MemoryPanelWindow.
    auto* memory = static_cast<MemoryPanelWindow*>(window.get());
    memory->style_ = style;
    memory->ignoresMouse_ = false;
    memory->acceptsTyping_ = true;
    return window;
}

// Returns a copy of the list, but its pointers last only as long as the owners keep their panels.
std::vector<MemoryPanelWindow*> MemoryWindowSystem::panels() const { return *live_; }

}  // namespace pelko::platform
