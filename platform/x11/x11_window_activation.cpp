/*
 * Finds a process's window by comparing each listed window's _NET_WM_PID with the pid, then sends
 * the root a request to make that window active. activate() goes through windowOf() first and
 * sends nothing when no window matches. Its true result means the request was sent, not that the
 * window came forward.
 */
#include "platform/x11/x11_window_activation.h"

#include <cstdlib>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace pelko::platform {

namespace {

std::vector<xcb_window_t> windowList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t clientList) {
    std::vector<xcb_window_t> out;
    // The length counts 32-bit units, so at most 4096 windows are read.
    auto cookie = xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096);
    if (auto* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_WINDOW) {
            auto* w = static_cast<xcb_window_t*>(xcb_get_property_value(reply));
            // The value's length is in bytes: 12 bytes give three windows.
            out.assign(w, w + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    // A missing property, one of another type and an empty list all lead to the root's children.
    if (!out.empty()) return out;
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr)) {
        auto* w = xcb_query_tree_children(tree);
        out.assign(w, w + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    return out;
}

}  // namespace

std::optional<xcb_window_t> X11WindowActivation::windowOf(int pid) {
    if (pid <= 0 || x_.hasError()) return std::nullopt;
    xcb_connection_t* c = x_.raw();
    const xcb_atom_t wmPid = x_.atom("_NET_WM_PID");
    auto windows = windowList(c, x_.root(), x_.atom("_NET_CLIENT_LIST"));
    // Ask for every window's owner at once, then read the answers in order.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (auto w : windows) cookies.push_back(xcb_get_property(c, 0, w, wmPid, XCB_ATOM_CARDINAL, 0, 1));
    std::optional<xcb_window_t> found;
    for (size_t i = 0; i < windows.size(); ++i) {
        // Replies are still collected after a match, so that none stays queued on the connection;
        // `found` keeps the first.
        auto* reply = xcb_get_property_reply(c, cookies[i], nullptr);
        if (!reply) continue;
        // The length is checked before the value is read, since a window without the property
        // answers with no bytes.
        if (!found && reply->format == 32 && xcb_get_property_value_length(reply) == 4 &&
            *static_cast<uint32_t*>(xcb_get_property_value(reply)) == uint32_t(pid))
            found = windows[i];
        std::free(reply);
    }
    return found;
}

bool X11WindowActivation::activate(int pid) {
    auto window = windowOf(pid);
    if (!window) return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *window;
    message.type = x_.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // the source: a pager or task bar, on the user's behalf
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x_.raw(), 0, x_.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb buffers requests, so without the flush the message could wait for later traffic.
    x_.flush();
    return true;
}

}  // namespace pelko::platform
