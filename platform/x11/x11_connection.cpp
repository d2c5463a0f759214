/*
 * Opens the socket to the X server, converts between points and root pixels, and passes server
 * events to subscribers. Events reach dispatch() in three ways: from the run loop when the socket
 * turns readable, from sync() after its round trip, and from a task posted after a reply wait.
 * Changes of scale and cursor style meet in followScale(), which drops outdated cursors before it
 * tells the listeners. When the connection fails, dispatch() stops the watch and reports the
 * break.
 */
#include "platform/x11/x11_connection.h"

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cmath>
#include <cstdlib>

#include "platform/desktop_scale.h"
#include "platform/system_log.h"

namespace pelko::platform {

// The top edge in points is maxY, measured up from the primary screen's bottom. With scale 2 and a
// bottom edge of 1080, a rectangle from y 100 to 150 gets its top at 1080 - 300 = 780 and a height
// of 100. X refuses windows without width or height, hence the minimum of 1.
xcb_rectangle_t X11Geometry::toPixels(Rect p) const {
    auto x = std::lround(p.minX() * scale);
    auto top = std::lround(primaryBottom - p.maxY() * scale);
    auto w = std::max(1L, std::lround(p.width() * scale));
    auto h = std::max(1L, std::lround(p.height() * scale));
    return {int16_t(x), int16_t(top), uint16_t(w), uint16_t(h)};
}

Point X11Geometry::toPoints(int x, int y) const {
    return {x / scale, (primaryBottom - y) / scale};
}

// The origin in points is the lower left corner, so the height is taken off too: y 780 and height
// 100 give (1080 - 880) / 2 = 100 at scale 2.
Rect X11Geometry::toPoints(xcb_rectangle_t r) const {
    return {r.x / scale, (primaryBottom - r.y - r.height) / scale, r.width / scale, r.height / scale};
}

std::unique_ptr<X11Connection> X11Connection::open(RunLoop& loop, const char* display) {
    if (!display && !std::getenv("DISPLAY")) return nullptr;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    // xcb_connect() returns an object even on failure, and that too must be disconnected to be
    // freed.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // A display name can pick a screen, as ":0.1" picks number 1; rem reaches 0 when the server
    // has fewer.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(loop, c, it.data));
}

X11Connection::X11Connection(RunLoop& loop, xcb_connection_t* c, xcb_screen_t* screen)
    : loop_(loop), c_(c), screen_(screen) {
    geometry_.primaryBottom = screen->height_in_pixels;
    // Extensions answer only clients that said which version they speak.
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    free(xcb_shape_query_version_reply(c, xcb_shape_query_version(c), nullptr));
    if (auto* shm = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)) {
        hasShm_ = true;
        free(shm);
    }
    if (auto* xi = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)) {
        hasInput2_ = xi->major_version >= 2;
        free(xi);
    }
    if (!firstEvent(&xcb_xfixes_id))
        platformNotice("The X server lacks XFixes: the notch panel cannot let clicks through");
    watch_ = loop.watchReadable(xcb_get_file_descriptor(c), [this] { dispatch(); });
}

X11Connection::~X11Connection() {
    *alive_ = false;
    // The watch's callback points at this object and its descriptor closes with the connection, so
    // it ends first. The cursors free their ids through c_ and must go while it is open.
    watch_.cancel();
    cursors_.reset();
    xcb_disconnect(c_);
}

X11Cursors& X11Connection::cursors() {
    // The reference holds only until followScale() drops the set, so ask anew after a change of
    // scale or style.
    if (!cursors_) cursors_ = std::make_unique<X11Cursors>(*this, cursorStyle());
    return *cursors_;
}

CursorStyle X11Connection::cursorStyle() const {
    CursorStyle style = cursorStyle_;
    if (style.pixels <= 0) style.pixels = int(std::lround(cursorPoints * geometry_.scale));
    return style;
}

void X11Connection::setGeometry(X11Geometry geometry) {
    // Compared before the old value is overwritten. A moved bottom edge alone sends no
    // scaleChanged.
    const bool rescaled = geometry.scale != geometry_.scale;
    geometry_ = geometry;
    followScale(rescaled);
}

void X11Connection::setScale(double scale, CursorStyle cursors) {
    const bool rescaled = scale != geometry_.scale;
    geometry_.scale = scale;
    cursorStyle_ = std::move(cursors);
    followScale(rescaled);
}

void X11Connection::followScale(bool rescaled) {
    // The cursors are made again at their new size on their next use; the windows set theirs
    // as they follow.
    const bool restyled = cursors_ && cursors_->style() != cursorStyle();
    // The server keeps a freed cursor for windows that still show it. If no set was made yet, a
    // new style alone sends nothing, and the next use takes it up.
    if (restyled) cursors_.reset();
    if (rescaled || restyled) scaleChanged.send();
}

xcb_atom_t X11Connection::atom(const std::string& name) {
    if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.data()), nullptr);
    xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    scheduleDispatch();
    // A failed request is not remembered, so a later call asks again.
    if (a != XCB_ATOM_NONE) atoms_[name] = a;
    return a;
}

std::string X11Connection::atomName(xcb_atom_t a) {
    for (auto& [name, value] : atoms_)
        if (value == a) return name;
    auto* reply = xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), nullptr);
    std::string name;
    if (reply) name.assign(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    free(reply);
    scheduleDispatch();
    // Stored under its name, so atom() finds it without a round trip as well.
    if (!name.empty()) atoms_[name] = a;
    return name;
}

void X11Connection::addRootEvents(uint32_t mask) {
    // The server replaces this client's mask as a whole, so the union of the masks so far is sent
    // each time.
    rootEvents_ |= mask;
    xcb_change_window_attributes(c_, root(), XCB_CW_EVENT_MASK, &rootEvents_);
}

void X11Connection::addInput2RootEvents(uint32_t mask) {
    if (!hasInput2_) return;
    input2RootEvents_ |= mask;
    // The request expects the bits right behind the head, which announces one 32-bit word of them.
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, input2RootEvents_};
    xcb_input_xi_select_events(c_, root(), 1, &selection.head);
}

uint8_t X11Connection::firstEvent(xcb_extension_t* extension) const {
    auto* data = xcb_get_extension_data(c_, extension);
    return data && data->present ? data->first_event : 0;
}

uint8_t X11Connection::majorOpcode(xcb_extension_t* extension) const {
    auto* data = xcb_get_extension_data(c_, extension);
    return data && data->present ? data->major_opcode : 0;
}

void X11Connection::sync() {
    // The server handles a client's requests in order, so the reply to this small one shows that
    // the earlier ones are done.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    dispatch();
}

void X11Connection::flush() {
    xcb_flush(c_);
}

void X11Connection::scheduleDispatch() {
    // A reply wait may have read events off the socket, which then no longer wakes the loop.
    if (dispatchPosted_) return;
    dispatchPosted_ = true;
    // The task can outlive this object and must learn so before it touches a member.
    std::weak_ptr<bool> alive = alive_;
    loop_.post([this, alive] {
        if (auto a = alive.lock(); a && *a) {
            // Cleared first, so a handler that waits for a reply can post the next turn.
            dispatchPosted_ = false;
            dispatch();
        }
    });
}

void X11Connection::dispatch() {
    while (auto* event = xcb_poll_for_event(c_)) {
        // The handlers have the event on loan; one that needs it later must copy it.
        events.send(event);
        free(event);
    }
    xcb_flush(c_);
    // A broken socket stays readable and would wake the loop without end. The cancelled watch also
    // keeps the break from being reported twice.
    if (hasError() && watch_.isActive()) {
        platformNotice("The connection to the X server broke off");
        watch_.cancel();
        brokeOff.send();
    }
}

}  // namespace pelko::platform
