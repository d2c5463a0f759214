/*
 * Receives drags from other programs through the seat's data device. Each offer is entered in
 * `offers_` when announced and collects its types and action there; the drag in progress is
 * `drag_`. Enter, motion and leave are passed on as pointer events through the connection, and
 * after enter and motion the window under the drag is asked whether it takes it. A drop moves the
 * offer out of `drag_`, reads its URI list through a pipe on the run loop, and hands the result to
 * the window before the offer is destroyed.
 */
#include "platform/wayland/wayland_drag_pasteboard.h"

#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>

#include "platform/url_text.h"
#include "platform/wayland/wayland_panel_window.h"
#include "platform/wayland/wayland_pipes.h"

namespace pelko::platform {

namespace {

constexpr const char* uriList = "text/uri-list";

Point pointOf(wl_fixed_t x, wl_fixed_t y) {
    return {wl_fixed_to_double(x), wl_fixed_to_double(y)};
}

}  // namespace

struct WaylandDragPasteboard::Listeners {
    static WaylandDragPasteboard& of(void* data) { return *static_cast<WaylandDragPasteboard*>(data); }
    static void offer(void* data, wl_data_offer* offer, const char* type) {
        auto& d = of(data);
        if (auto it = d.offers_.find(offer); it != d.offers_.end()) it->second.types.emplace_back(type);
    }
    static void sourceActions(void*, wl_data_offer*, uint32_t) {}
    // The action the compositor settled on, which decides at the end of a drop whether the offer
    // may be finished.
    static void action(void* data, wl_data_offer* offer, uint32_t action) {
        auto& d = of(data);
        if (auto it = d.offers_.find(offer); it != d.offers_.end()) it->second.action = action;
    }
    static void dataOffer(void* data, wl_data_device*, wl_data_offer* offer) {
        // The entry and the listener must exist before this handler returns, since the offer's
        // types come as the next events.
        of(data).offers_[offer];
        wl_data_offer_add_listener(offer, &offerListener, data);
    }
    static void enter(void* data, wl_data_device*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y,
                      wl_data_offer* offer) {
        of(data).entered(serial, surface, pointOf(x, y), offer);
    }
    static void leave(void* data, wl_data_device*) { of(data).left(); }
    static void motion(void* data, wl_data_device*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        of(data).moved(pointOf(x, y));
    }
    static void drop(void* data, wl_data_device*) { of(data).dropped(); }
    static void selection(void* data, wl_data_device*, wl_data_offer* offer) {
        // The clipboard is read through data control: its offer here is not kept.
        if (offer) of(data).forget(offer);
    }
    static constexpr wl_data_offer_listener offerListener{offer, sourceActions, action};
    static constexpr wl_data_device_listener deviceListener{dataOffer, enter, leave, motion, drop, selection};
};

// Gives nullptr when the compositor has no data device manager or no seat.
std::unique_ptr<WaylandDragPasteboard> WaylandDragPasteboard::make(WaylandConnection& connection) {
    const auto& g = connection.globals();
    if (!g.dataDevices || !g.seat) return nullptr;
    return std::unique_ptr<WaylandDragPasteboard>(new WaylandDragPasteboard(connection));
}

WaylandDragPasteboard::WaylandDragPasteboard(WaylandConnection& connection) : connection_(connection) {
    device_ = wl_data_device_manager_get_data_device(connection.globals().dataDevices, connection.seat());
    wl_data_device_add_listener(device_, &Listeners::deviceListener, this);
    // A drop refused ends the drag with no leave: the pointer comes back instead.
    pointer_ = connection.pointerEvents.subscribe([this](const WaylandPointerEvent& e) {
        if (!e.dragging && drag_) {
            forget(drag_);
            surface_ = nullptr;
        }
    });
    connection.flush();
}

WaylandDragPasteboard::~WaylandDragPasteboard() {
    *alive_ = false;
    // The connection has to outlive this object: offers, including one whose drop is still being
    // read, and the device are given up through it.
    for (auto& [offer, o] : offers_) wl_data_offer_destroy(offer);
    if (device_) {
        // The release request exists from version 2 of the protocol.
        if (connection_.globals().dataDevicesVersion >= 2)
            wl_data_device_release(device_);
        else
            wl_data_device_destroy(device_);
    }
    connection_.flush();
}

// Destroys an offer only while it is in the map, so a second call for the same one does nothing.
void WaylandDragPasteboard::forget(wl_data_offer* offer) {
    if (offers_.erase(offer)) wl_data_offer_destroy(offer);
    if (offer == drag_) drag_ = nullptr;
}

void WaylandDragPasteboard::entered(uint32_t serial, wl_surface* surface, Point local, wl_data_offer* offer) {
    if (drag_ && drag_ != offer) forget(drag_);
    drag_ = offer;
    surface_ = surface;
    serial_ = serial;
    local_ = local;
    // A new drag starts unaccepted, so the first answer is sent whatever it is.
    accepted_ = false;
    if (!offer) return;  // a drag within another program's own surfaces only
    ++count_;
    types_ = offers_[offer].types;
    // Actions exist from version 3; copying is the only one supported and the preferred one.
    if (connection_.globals().dataDevicesVersion >= 3)
        wl_data_offer_set_actions(offer, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
    connection_.dragAt(WaylandPointerEvent::Kind::enter, surface, local);
    answer();
}

void WaylandDragPasteboard::moved(Point local) {
    if (!drag_) return;
    local_ = local;
    connection_.dragAt(WaylandPointerEvent::Kind::motion, surface_, local);
    answer();
}

// Tells the source whether the place under the drag takes it: the window must have an
// `acceptsDrag` that agrees, and the offer must include a URI list.
void WaylandDragPasteboard::answer() {
    auto* window = WaylandPanelWindow::owning(surface_);
    const bool takes = window && window->acceptsDrag && window->acceptsDrag(local_, types_) &&
                       std::find(types_.begin(), types_.end(), uriList) != types_.end();
    // Only a repeated yes is skipped; a refusal is sent again on each motion.
    if (takes == accepted_ && takes) return;
    accepted_ = takes;
    wl_data_offer_accept(drag_, serial_, takes ? uriList : nullptr);
    connection_.flush();
}

void WaylandDragPasteboard::left() {
    if (!drag_) return;
    // Leave carries no position, so the last one is used.
    connection_.dragAt(WaylandPointerEvent::Kind::leave, surface_, local_);
    forget(drag_);
    surface_ = nullptr;
}

void WaylandDragPasteboard::dropped() {
    if (!drag_) return;
    // Cleared before `dragAt` below: the constructor's subscription forgets `drag_` on an event
    // that is not dragging, which would destroy the offer still to be read. It also lets a new
    // drag begin while this list comes in; the offer stays in `offers_` until then.
    wl_data_offer* offer = std::exchange(drag_, nullptr);
    wl_surface* surface = std::exchange(surface_, nullptr);
    const Point at = local_;
    // The button is let go over the panel, which keeps the pointer: the notch stays as it is
    // while the files come.
    connection_.dragAt(WaylandPointerEvent::Kind::motion, surface, at, false);
    auto pipe = accepted_ ? WaylandPipe::make() : WaylandPipe{};
    // One test for a drop that was not accepted and for a pipe that could not be made.
    if (pipe.read < 0) {
        forget(offer);
        connection_.flush();
        return;
    }
    // The source writes into the other end. Our own copy of the write end is closed after the
    // flush, or the reader would never see the end of the data.
    wl_data_offer_receive(offer, uriList, pipe.write);
    connection_.flush();
    ::close(pipe.write);
    // The read can finish after this object is gone; the callback then touches nothing.
    std::weak_ptr<bool> alive = alive_;
    readToEnd(connection_.loop(), pipe.read, dropLimit, timeout,
              [this, alive, offer, surface, at](std::optional<std::string> list) {
                  if (!alive.lock()) return;
                  // A failed read gives an empty list, so the drop counts as not taken but its
                  // offer is still cleaned up.
                  const auto uris = parseURIList(list.value_or(""));
                  // Looked up again, as the window may have closed during the read.
                  auto* window = WaylandPanelWindow::owning(surface);
                  const bool taken = !uris.empty() && window && window->dropURIs && window->dropURIs(at, uris);
                  // Finishing tells the source the files were copied; it is an error for a drop not
                  // taken with an action.
                  auto it = offers_.find(offer);
                  if (taken && it != offers_.end() && it->second.action != 0 &&
                      connection_.globals().dataDevicesVersion >= 3)
                      wl_data_offer_finish(offer);
                  // Comes after finishing, which is a request on the offer itself.
                  forget(offer);
                  connection_.flush();
              });
}

}  // namespace pelko::platform
