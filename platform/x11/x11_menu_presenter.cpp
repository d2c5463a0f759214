/*
 * Shows menus as X windows and, while one is open, takes the pointer and keyboard so that input
 * anywhere reaches it. show() opens the windows and grabs, trying again for a while if the pointer
 * is taken. handle() then turns grabbed events into calls on tracker_ and passes the results to
 * apply(). released() undoes the grab and gives back the focus; grabbed_, focused_ and
 * focusBefore_ tell it what there is to undo.
 */
#include "platform/x11/x11_menu_presenter.h"

#include <cstdlib>
#include <utility>

#include "platform/screens.h"
#include "platform/system_log.h"
#include "platform/ui/view_host.h"
#include "platform/x11/x11_cursors.h"

namespace pelko::platform {

namespace {
// The first attempt is made at once and the other 24 follow 0.02 s apart, so the menu gives up
// after about half a second.
constexpr int grabAttempts = 25;
constexpr double grabRetry = 0.02;
}  // namespace

// The factory given to the base reads connection_ and keyboard_, which are set only after the base
// is built, so it must not be called before construction is done.
X11MenuPresenter::X11MenuPresenter(X11Connection& connection, X11Keyboard& keyboard)
    : WindowMenuPresenter(connection.loop(),
                          [this](size_t, Rect frame) {
                              return std::make_unique<X11PanelWindow>(connection_, frame, &keyboard_,
                                                                      X11PanelWindow::Role::popUpMenu);
                          }),
      connection_(connection),
      keyboard_(keyboard) {
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
}

X11MenuPresenter::~X11MenuPresenter() {
    *alive_ = false;
    // Cancelled first, so handle() cannot run on a menu that is being abandoned.
    events_.cancel();
    abandon();
    connection_.flush();
}

// The cast relies on the factory above making nothing but X11PanelWindow. The pointers are into
// windows_ and hold no ownership.
std::vector<const X11PanelWindow*> X11MenuPresenter::windows() const {
    std::vector<const X11PanelWindow*> out;
    for (size_t i = 0; i < windows_.size(); ++i) out.push_back(static_cast<const X11PanelWindow*>(&windows_[i]));
    return out;
}

Rect X11MenuPresenter::screenBounds(Point near) const {
    for (const auto& screen : ScreensService::shared().screens())
        if (screen.frame.contains(near)) return screen.frame;
    // No monitor contains the point, so the whole X screen serves as the bounds.
    auto* s = connection_.screen();
    return connection_.geometry().toPoints(xcb_rectangle_t{0, 0, s->width_in_pixels, s->height_in_pixels});
}

void X11MenuPresenter::show(std::vector<ui::MenuItem> items, Anchor anchor, Closed closed) {
    Point near = std::holds_alternative<Point>(anchor) ? std::get<Point>(anchor) : std::get<Rect>(anchor).origin;
    // The windows must exist before the grab, which is made on the first of them.
    begin(std::move(items), anchor, screenBounds(near), std::move(closed));
    if (grab()) return;
    // Another program holds the pointer for a moment (its own menu closing): try again shortly.
    auto attempts = std::make_shared<int>(1);
    std::weak_ptr<bool> alive = alive_;
    auto retry = std::make_shared<std::function<void()>>();
    *retry = [this, alive, attempts, retry] {
        // The menu may have closed, or the presenter gone, while the timer ran.
        if (!alive.lock() || !tracker_ || grabbed_) return;
        if (grab()) return;
        if (++*attempts >= grabAttempts) {
            platformNotice("A menu could not take the pointer from another program; it closes");
            close(std::nullopt);
            return;
        }
        connection_.loop().after(grabRetry, *retry);
    };
    connection_.loop().after(grabRetry, [retry] { (*retry)(); });
}

// Takes the pointer and then, if that worked, the keyboard. Only the pointer decides success. The
// first menu window receives all grabbed events, also when a submenu's window is under the
// pointer.
bool X11MenuPresenter::grab() {
    if (windows_.empty()) return false;
    auto* c = connection_.raw();
    xcb_window_t w = windows_[0].windowNumber();
    const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    // Not owner events: every press and movement comes to the menu, wherever the pointer is.
    const xcb_cursor_t arrow = connection_.cursors().cursor(Cursor::arrow);
    auto* pointer = xcb_grab_pointer_reply(
        c, xcb_grab_pointer(c, 0, w, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, arrow, XCB_CURRENT_TIME),
        nullptr);
    // No reply at all counts as a failed grab, and free accepts the null.
    grabbed_ = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
    free(pointer);
    if (grabbed_) {
        // Without the keyboard the menu still works with the pointer.
        auto* keys = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, w, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        free(keys);
        // Under Xwayland a press on a Wayland window does not reach the grab. Holding the input
        // focus makes such a press show up as a focus-out event, which handle() takes as the sign
        // to close.
        if (connection_.underXwayland()) {
            if (auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
                // Remembered so that released() can give the focus back.
                focusBefore_ = focus->focus;
                free(focus);
            }
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
            focused_ = true;
        }
    }
    connection_.scheduleDispatch();
    return grabbed_;
}

void X11MenuPresenter::handle(xcb_generic_event_t* e) {
    if (!tracker_ || windows_.empty()) return;
    const xcb_window_t grabWindow = windows_[0].windowNumber();
    const auto& g = connection_.geometry();
    switch (e->response_type & ~0x80) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
            if (b->event != grabWindow || b->detail < 1 || b->detail > 3) break;  // wheel steps do nothing
            // Root coordinates are used because the event's own are relative to the grab window,
            // while the pointer may be over another menu window.
            Point p = g.toPoints(b->root_x, b->root_y);
            bool down = (e->response_type & ~0x80) == XCB_BUTTON_PRESS;
            apply(down ? tracker_->pointerDown(p) : tracker_->pointerUp(p));
            break;
        }
        case XCB_MOTION_NOTIFY: {
            auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
            if (m->event == grabWindow) apply(tracker_->pointerMoved(g.toPoints(m->root_x, m->root_y)));
            break;
        }
        case XCB_FOCUS_OUT: {
            // The focus went to another window while the menu held it: a press the grab did not
            // see (on a Wayland window, under Xwayland).
            auto* f = reinterpret_cast<xcb_focus_out_event_t*>(e);
            // Ignored are moves to a child window, pointer-only notices and the focus changes that
            // a grab itself causes by starting or ending.
            if (!focused_ || f->event != grabWindow || f->detail == XCB_NOTIFY_DETAIL_INFERIOR ||
                f->detail == XCB_NOTIFY_DETAIL_POINTER ||
                (f->mode != XCB_NOTIFY_MODE_NORMAL && f->mode != XCB_NOTIFY_MODE_WHILE_GRABBED))
                break;
            // Cleared before closing, since released() would otherwise take the focus away from
            // the window that just got it.
            focusBefore_ = XCB_NONE;  // it is the other window's now
            close(std::nullopt);
            // No place is known here. X11GlobalInput listens to this signal and then works out a
            // position away from the last one X reported.
            connection_.pointerLeftForWayland.send(std::nullopt);
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
            if (k->event != grabWindow) break;
            bool down = (e->response_type & ~0x80) == XCB_KEY_PRESS;
            apply(tracker_->key(keyboard_.translate(down, k->detail, k->state).keysym, down));
            break;
        }
        default:
            break;
    }
}

void X11MenuPresenter::released() {
    // Makes a second call, or one for a menu that never got its grab, do nothing.
    if (!grabbed_) return;
    xcb_ungrab_pointer(connection_.raw(), XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(connection_.raw(), XCB_CURRENT_TIME);
    grabbed_ = false;
    // focused_ is cleared before the focus moves, so the focus-out event that follows is not taken
    // for a press elsewhere.
    if (std::exchange(focused_, false) && focusBefore_ != XCB_NONE)
        xcb_set_input_focus(connection_.raw(), XCB_INPUT_FOCUS_POINTER_ROOT, focusBefore_, XCB_CURRENT_TIME);
    focusBefore_ = XCB_NONE;
    // Without this the release could stay in xcb's buffer, and the pointer would remain grabbed
    // after the menu has closed.
    connection_.flush();
}

}  // namespace pelko::platform
