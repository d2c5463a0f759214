// Drags of other programs on Wayland (wl_data_device). The compositor tells a program of a drag
// only once it comes over one of its surfaces' input regions: that moves the change count and
// gives the drag's types, and meanwhile the pointer's listeners hear it as the pointer with its
// button held (the compositor sends no pointer events during a drag). The panel under it
// answers whether it takes the drag at each move, and takes a text/uri-list's drop through a
// pipe from the drag's source.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/drag_pasteboard.h"
#include "platform/geometry.h"
#include "platform/published.h"
#include "platform/wayland/wayland_connection.h"

struct wl_data_device;
struct wl_data_offer;

namespace pelko::platform {

class WaylandDragPasteboard final : public DragPasteboard {
public:
    // None when the compositor offers no data devices or the seat is missing.
    static std::unique_ptr<WaylandDragPasteboard> make(WaylandConnection& connection);
    ~WaylandDragPasteboard() override;
    WaylandDragPasteboard(const WaylandDragPasteboard&) = delete;
    WaylandDragPasteboard& operator=(const WaylandDragPasteboard&) = delete;

    int changeCount() const override { return count_; }
    std::vector<std::string> types() const override { return types_; }

    static constexpr size_t dropLimit = 1u << 20;  // a file list is short
    double timeout = 2;                            // seconds a drop waits for the source's bytes

private:
    explicit WaylandDragPasteboard(WaylandConnection& connection);
    struct Listeners;
    friend struct Listeners;
    void entered(uint32_t serial, wl_surface* surface, Point local, wl_data_offer* offer);
    void moved(Point local);
    void left();
    void dropped();
    void answer();
    void forget(wl_data_offer* offer);

    WaylandConnection& connection_;
    wl_data_device* device_ = nullptr;
    struct Offer {
        std::vector<std::string> types;
        uint32_t action = 0;  // the action the compositor chose
    };
    std::map<wl_data_offer*, Offer> offers_;
    // The drag over one of the program's surfaces.
    wl_data_offer* drag_ = nullptr;
    wl_surface* surface_ = nullptr;
    uint32_t serial_ = 0;
    Point local_;
    bool accepted_ = false;
    int count_ = 0;
    std::vector<std::string> types_;
    Subscription pointer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelko::platform
