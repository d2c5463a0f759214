/*
 * Follows drags anywhere on the display and keeps the types the latest one offers. A new owner of
 * the drag selection counts as a drag and has its type list read, a selection answer fills in the
 * types when that list was empty, and an XdndEnter message replaces them with those it names. All
 * of this runs from the connection's event subscription, so the getters only return what the last
 * events left.
 */
#include "platform/x11/x11_drag_pasteboard.h"

#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace pelko::platform {

X11DragPasteboard::X11DragPasteboard(X11Connection& connection) : connection_(connection) {
    xfixesEvent_ = connection.firstEvent(&xcb_xfixes_id);
    selection_ = connection.atom("XdndSelection");
    // Without XFixes no change of owner is reported: the change count stays at 0 and types come
    // from XdndEnter alone.
    if (xfixesEvent_)
        xcb_xfixes_select_selection_input(connection.raw(), connection.root(), selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    requestor_ = xcb_generate_id(connection.raw());
    // Never mapped: it exists because a selection's answer must be addressed to a window.
    xcb_create_window(connection.raw(), XCB_COPY_FROM_PARENT, requestor_, connection.root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    events_ = connection.events.subscribe([this](xcb_generic_event_t* e) { handle(e); });
    connection.flush();
}

X11DragPasteboard::~X11DragPasteboard() {
    events_.cancel();
    xcb_destroy_window(connection_.raw(), requestor_);
    connection_.flush();
}

std::vector<std::string> X11DragPasteboard::atomNames(const xcb_atom_t* atoms, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        auto name = connection_.atomName(atoms[i]);
        // TARGETS, TIMESTAMP and MULTIPLE are requests about the selection, not kinds of data, so
        // a source that lists TARGETS and UTF8_STRING gives just UTF8_STRING.
        if (!name.empty() && name != "TARGETS" && name != "TIMESTAMP" && name != "MULTIPLE") names.push_back(name);
    }
    return names;
}

std::vector<std::string> X11DragPasteboard::typeList(xcb_window_t source) {
    std::vector<std::string> list;
    auto* c = connection_.raw();
    // The length counts 4-byte units, so at most 256 atoms are read; a source window that has gone
    // gives no reply and so an empty list.
    auto cookie = xcb_get_property(c, 0, source, connection_.atom("XdndTypeList"), XCB_ATOM_ATOM, 0, 256);
    if (auto* r = xcb_get_property_reply(c, cookie, nullptr)) {
        if (r->format == 32)
            list = atomNames(static_cast<const xcb_atom_t*>(xcb_get_property_value(r)),
                             xcb_get_property_value_length(r) / 4);
        free(r);
    }
    connection_.scheduleDispatch();
    return list;
}

void X11DragPasteboard::handle(xcb_generic_event_t* e) {
    uint8_t type = e->response_type & ~0x80;
    if (xfixesEvent_ && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        auto* n = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(e);
        // An owner of none means that the selection was given up; the last drag's count and types
        // stand.
        if (n->selection != selection_ || n->owner == XCB_NONE) return;
        // A new drag: its source owns the selection from its first move.
        ++count_;
        types_ = typeList(n->owner);
        if (types_.empty()) {
            // No list on the source: ask it what it offers.
            xcb_convert_selection(connection_.raw(), requestor_, selection_, connection_.atom("TARGETS"),
                                  connection_.atom("PELKO_DRAG_TARGETS"), n->timestamp);
            connection_.flush();
        }
        return;
    }
    if (type == XCB_SELECTION_NOTIFY) {
        auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
        if (n->requestor != requestor_ || n->property == XCB_NONE) return;
        auto* c = connection_.raw();
        auto cookie = xcb_get_property(c, 1, requestor_, n->property, XCB_ATOM_ATOM, 0, 256);
        if (auto* r = xcb_get_property_reply(c, cookie, nullptr)) {
            // An XdndEnter may have filled the types since TARGETS was asked; the late answer does
            // not replace them.
            if (r->format == 32 && types_.empty())
                types_ = atomNames(static_cast<const xcb_atom_t*>(xcb_get_property_value(r)),
                                   xcb_get_property_value_length(r) / 4);
            free(r);
        }
        connection_.scheduleDispatch();
        return;
    }
    if (type != XCB_CLIENT_MESSAGE) return;
    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
    if (m->format != 32) return;
    const xcb_window_t source = m->data.data32[0];
    if (m->type == connection_.atom("XdndEnter")) {
        ++enters_;
        // Up to three types ride in the message; more are in the source's list.
        std::vector<std::string> offered;
        // Bit 0 says that there are more than three types; otherwise unused slots among the three
        // hold none.
        if (m->data.data32[1] & 1) {
            offered = typeList(source);
        } else {
            for (int i = 2; i < 5; ++i)
                if (m->data.data32[i] != XCB_ATOM_NONE) offered.push_back(connection_.atomName(m->data.data32[i]));
        }
        // An enter that names nothing keeps the types found when the drag began.
        if (!offered.empty()) types_ = std::move(offered);
    }
    // The panel under the drag answers its positions and takes the drop.
}

}  // namespace pelko::platform
