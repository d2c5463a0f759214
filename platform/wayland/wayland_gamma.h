// The displays' gamma ramps on a wlroots compositor (zwlr_gamma_control_manager_v1), one per
// output, by the output's registry name. The protocol cannot read the ramps an output shows:
// an output starts at the straight ramp of its size, then shows what the program last wrote.
// A control is taken at the first read or write and let go when a straight ramp is written, so
// that the compositor puts back its own ramps and other programs can take the output's; it
// does so too when the program ends, however it ends.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/gamma_ramps.h"
#include "platform/wayland/wayland_connection.h"

struct zwlr_gamma_control_v1;

namespace pelko::platform {

class WaylandGamma final : public GammaRamps {
public:
    // None when the compositor offers no gamma control.
    static std::unique_ptr<WaylandGamma> make(WaylandConnection& connection);
    ~WaylandGamma() override;
    WaylandGamma(const WaylandGamma&) = delete;
    WaylandGamma& operator=(const WaylandGamma&) = delete;

    std::vector<uint32_t> active() override;
    std::optional<GammaTable> read(uint32_t id) override;
    bool write(uint32_t id, const GammaTable& table) override;

private:
    explicit WaylandGamma(WaylandConnection& connection) : connection_(connection) {}
    struct Listeners;
    struct Control {
        zwlr_gamma_control_v1* control = nullptr;
        uint32_t size = 0;
        bool failed = false;  // the output has no ramps, or another program holds them
        std::optional<GammaTable> shown;
    };
    Control* control(uint32_t id);
    void release(uint32_t id);

    WaylandConnection& connection_;
    std::map<uint32_t, Control> controls_;
};

}  // namespace pelko::platform
