// Dragging files out of a panel to other programs, as an XDND source: the panel holds the
// pointer while the drag lasts, the window under it that takes XDND hears where the drag is,
// and a release over one that accepted drops the files there as a text/uri-list (their paths
// as plain text for those that want text). Our own windows are no target: the tray does not
// take back what it hands out.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/published.h"
#include "platform/x11/x11_connection.h"

namespace pelko::platform {

class X11DragSource {
public:
    explicit X11DragSource(X11Connection& connection);
    ~X11DragSource();
    X11DragSource(const X11DragSource&) = delete;
    X11DragSource& operator=(const X11DragSource&) = delete;

    // Starts a drag of the files' addresses from the window, while its primary button is held.
    // False when the pointer could not be had (the drag does not start).
    bool begin(xcb_window_t from, std::vector<std::string> uris);
    bool isDragging() const { return from_ != XCB_NONE; }
    // How the last drag ended: dropped and taken by its target.
    bool lastWasTaken() const { return taken_; }

private:
    void handle(xcb_generic_event_t* event);
    void moved(int16_t rootX, int16_t rootY, xcb_timestamp_t time);
    void released(xcb_timestamp_t time);
    void finishRelease();
    void answer(const xcb_selection_request_event_t& request);
    void message(xcb_window_t to, const char* type, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4);
    // The XDND-aware window under the point, and the version it speaks; none over ours or nothing.
    std::optional<std::pair<xcb_window_t, uint32_t>> targetAt(int16_t rootX, int16_t rootY);
    void end();

    X11Connection& connection_;
    xcb_window_t from_ = XCB_NONE;
    std::vector<std::string> uris_;
    xcb_window_t target_ = XCB_NONE;
    uint32_t version_ = 5;
    bool waitingForStatus_ = false, accepted_ = false, dropped_ = false, taken_ = false;
    bool releasedEarly_ = false;  // let go before the target answered the last position
    std::optional<std::pair<int16_t, int16_t>> pendingPosition_;
    xcb_timestamp_t lastTime_ = XCB_CURRENT_TIME;
    Subscription events_;
};

}  // namespace pelko::platform
