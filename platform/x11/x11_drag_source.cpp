/*
 * Runs one outgoing XDND drag at a time as a state machine fed by the connection's events. A drag
 * starts by grabbing the pointer and taking the selection; motion finds the target and tells it of
 * enter, leave and position, its status answers set whether it accepts, and the release sends a
 * drop or a leave. from_ marks a running drag and stays set after the drop, because the target may
 * fetch the data then, until XdndFinished or the next begin ends it.
 */
#include "platform/x11/x11_drag_source.h"

#include <algorithm>
#include <cstdlib>

#include "platform/cursor.h"
#include "platform/url_text.h"
#include "platform/x11/x11_cursors.h"

namespace pelko::platform {

namespace {
// The highest version spoken: a target that names 3 is spoken to in 3, one that names 6 in 5.
constexpr uint32_t kVersion = 5;
}

X11DragSource::X11DragSource(X11Connection& connection) : connection_(connection) {
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
}

X11DragSource::~X11DragSource() {
    events_.cancel();
    if (isDragging()) {
        xcb_ungrab_pointer(connection_.raw(), XCB_CURRENT_TIME);
        connection_.flush();
    }
}

// Refuses an empty list, and a second drag while the first still has its button down. A drag
// already let go is cut short instead, even if the grab then fails.
bool X11DragSource::begin(xcb_window_t from, std::vector<std::string> uris) {
    if (uris.empty() || (isDragging() && !dropped_ && !releasedEarly_)) return false;
    // A target that never answered the drop (or the last position) does not hold up the next drag.
    if (isDragging()) end();
    auto* c = connection_.raw();
    const uint16_t mask = XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS;
    // With owner_events 0 the pointer events are reported to the source window, whichever window
    // lies under the pointer.
    auto* grab =
        xcb_grab_pointer_reply(c,
                               xcb_grab_pointer(c, 0, from, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                                connection_.cursors().cursor(Cursor::closedHand), XCB_CURRENT_TIME),
                               nullptr);
    const bool held = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    free(grab);
    if (!held) return false;
    from_ = from;
    uris_ = std::move(uris);
    target_ = XCB_NONE;
    waitingForStatus_ = accepted_ = dropped_ = taken_ = releasedEarly_ = false;
    pendingPosition_.reset();
    // Only after the grab is won, so a drag that fails to start leaves the selection with its
    // owner.
    xcb_set_selection_owner(c, from_, connection_.atom("XdndSelection"), XCB_CURRENT_TIME);
    const xcb_atom_t types[] = {connection_.atom("text/uri-list"), connection_.atom("text/plain;charset=utf-8"),
                                connection_.atom("UTF8_STRING")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, from_, connection_.atom("XdndTypeList"), XCB_ATOM_ATOM, 32, 3, types);
    connection_.flush();
    return true;
}

void X11DragSource::message(xcb_window_t to, const char* type, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = to;
    m.type = connection_.atom(type);
    // The target knows the source by this field, so from_ must still be set: leave and drop are
    // sent before end clears it.
    m.data.data32[0] = from_;
    m.data.data32[1] = d1;
    m.data.data32[2] = d2;
    m.data.data32[3] = d3;
    m.data.data32[4] = d4;
    xcb_send_event(connection_.raw(), 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    connection_.flush();
}

std::optional<std::pair<xcb_window_t, uint32_t>> X11DragSource::targetAt(int16_t rootX, int16_t rootY) {
    auto* c = connection_.raw();
    const xcb_atom_t aware = connection_.atom("XdndAware");
    xcb_window_t parent = connection_.root();
    // From the top-level window under the point down through its children (a window manager's
    // frame holds the client window that says it takes drags).
    for (int depth = 0; depth < 8; ++depth) {
        // Gives the child of parent that holds the point, one level further down each round, for
        // at most eight levels.
        auto* r = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, connection_.root(), parent, rootX, rootY), nullptr);
        if (!r) return std::nullopt;
        const xcb_window_t child = r->child;
        free(r);
        if (child == XCB_NONE) return std::nullopt;
        if (child == from_) return std::nullopt;
        auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, child, aware, XCB_ATOM_ATOM, 0, 1), nullptr);
        std::optional<uint32_t> version;
        if (p && p->type == XCB_ATOM_ATOM && p->format == 32 && xcb_get_property_value_length(p) >= 4)
            version = *static_cast<const uint32_t*>(xcb_get_property_value(p));
        free(p);
        if (version) return std::pair{child, std::min(*version, kVersion)};
        parent = child;
    }
    return std::nullopt;
}

void X11DragSource::moved(int16_t rootX, int16_t rootY, xcb_timestamp_t time) {
    lastTime_ = time;
    auto found = targetAt(rootX, rootY);
    const xcb_window_t now = found ? found->first : XCB_NONE;
    // A new target starts afresh: the old one's unanswered position is forgotten, so a silent
    // window cannot hold back the first position sent to the next.
    if (now != target_) {
        if (target_ != XCB_NONE) message(target_, "XdndLeave", 0, 0, 0, 0);
        target_ = now;
        accepted_ = waitingForStatus_ = false;
        pendingPosition_.reset();
        if (target_ == XCB_NONE) return;
        version_ = found->second;
        // More than three types would need the list; ours fit in the message.
        message(target_, "XdndEnter", version_ << 24, connection_.atom("text/uri-list"),
                connection_.atom("text/plain;charset=utf-8"), connection_.atom("UTF8_STRING"));
    }
    if (target_ == XCB_NONE) return;
    // One position at a time: the next waits for the answer to this one.
    if (waitingForStatus_) {
        pendingPosition_ = std::pair{rootX, rootY};
        return;
    }
    waitingForStatus_ = true;
    // x goes in the high half and y in the low: 100, 50 gives 6553650. The cast to 16 bits keeps a
    // negative y from spilling into x.
    message(target_, "XdndPosition", 0, (uint32_t(uint16_t(rootX)) << 16) | uint16_t(rootY), time,
            connection_.atom("XdndActionCopy"));
}

void X11DragSource::released(xcb_timestamp_t time) {
    xcb_ungrab_pointer(connection_.raw(), XCB_CURRENT_TIME);
    connection_.flush();
    lastTime_ = time;
    // The target has yet to say whether it takes the drag where it was let go: wait for it.
    if (waitingForStatus_) {
        releasedEarly_ = true;
        return;
    }
    finishRelease();
}

void X11DragSource::finishRelease() {
    releasedEarly_ = false;
    if (target_ != XCB_NONE && accepted_) {
        dropped_ = true;
        message(target_, "XdndDrop", 0, lastTime_, 0, 0);
        return;  // it ends when the target says it finished
    }
    if (target_ != XCB_NONE) message(target_, "XdndLeave", 0, 0, 0, 0);
    end();
}

// taken_ is left alone, since lastWasTaken reads it after the drag; begin clears it, so a drag
// that ends without a drop reads as not taken.
void X11DragSource::end() {
    from_ = XCB_NONE;
    target_ = XCB_NONE;
    waitingForStatus_ = accepted_ = dropped_ = releasedEarly_ = false;
    pendingPosition_.reset();
}

void X11DragSource::answer(const xcb_selection_request_event_t& r) {
    auto* c = connection_.raw();
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.time = r.time;
    // A property of none in the answer is a refusal; it is replaced only where data was written.
    n.property = XCB_NONE;
    const xcb_atom_t property = r.property != XCB_NONE ? r.property : r.target;
    const std::string name = connection_.atomName(r.target);
    std::string bytes;
    bool known = true;
    if (name == "text/uri-list") {
        // Each address ends in CRLF, the last one too; the plain text below puts a newline only
        // between entries.
        for (const auto& uri : uris_) bytes += uri + "\r\n";
    } else if (name == "text/plain;charset=utf-8" || name == "UTF8_STRING" || name == "text/plain") {
        for (const auto& uri : uris_) {
            if (!bytes.empty()) bytes += '\n';
            bytes += pathFromFileURL(uri).value_or(uri);
        }
    } else if (name == "TARGETS") {
        const xcb_atom_t targets[] = {connection_.atom("TARGETS"), connection_.atom("text/uri-list"),
                                      connection_.atom("text/plain;charset=utf-8"), connection_.atom("UTF8_STRING")};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32, 4, targets);
        n.property = property;
        // The atoms are already written with their own type, so the byte write below must not
        // follow.
        known = false;
    } else {
        known = false;
    }
    if (known) {
        // Written before the event is sent: the server handles a client's requests in order, so
        // the requestor finds the data when it is told.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, r.target, 8, uint32_t(bytes.size()),
                            bytes.data());
        n.property = property;
    }
    xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    connection_.flush();
}

void X11DragSource::handle(xcb_generic_event_t* e) {
    const uint8_t type = e->response_type & ~0x80;
    if (type == XCB_SELECTION_REQUEST) {
        auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
        if (r->selection == connection_.atom("XdndSelection") && r->owner == from_ && from_ != XCB_NONE) answer(*r);
        return;
    }
    if (!isDragging()) return;
    if (type == XCB_MOTION_NOTIFY) {
        auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
        // Once the button is up the target is settled, and further motion must not change it.
        if (!dropped_ && !releasedEarly_) moved(m->root_x, m->root_y, m->time);
    } else if (type == XCB_BUTTON_RELEASE) {
        auto* b = reinterpret_cast<xcb_button_release_event_t*>(e);
        if (b->detail == 1 && !dropped_ && !releasedEarly_) released(b->time);
    } else if (type == XCB_CLIENT_MESSAGE) {
        auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        // An answer from a window the drag has left is ignored; it would otherwise count for the
        // new target.
        if (m->window != from_ || m->format != 32 || m->data.data32[0] != target_) return;
        if (m->type == connection_.atom("XdndStatus")) {
            waitingForStatus_ = false;
            accepted_ = m->data.data32[1] & 1;
            if (releasedEarly_) {
                finishRelease();
                return;
            }
            // The saved position is emptied as it is taken, so it is sent once. lastTime_ belongs
            // to it, as moved stores the time even when it holds a position back.
            if (auto next = std::exchange(pendingPosition_, std::nullopt)) moved(next->first, next->second, lastTime_);
        } else if (m->type == connection_.atom("XdndFinished") && dropped_) {
            // Bit 0 tells whether the drop was taken only from version 5 on; an older target that
            // finishes counts as having taken it.
            taken_ = version_ < 5 || (m->data.data32[1] & 1);
            end();
        }
    }
}

}  // namespace pelko::platform
