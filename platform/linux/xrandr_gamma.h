// The displays' transfer ramps as XRandR's CRTC gamma ramps: one per controller that drives a
// connected output, read and written in 16-bit steps.
#pragma once

#include "platform/gamma_ramps.h"

namespace pelko::platform {

class X11Connection;

class XRandrGamma final : public GammaRamps {
public:
    explicit XRandrGamma(X11Connection& connection) : x_(connection) {}
    std::vector<uint32_t> active() override;
    std::optional<GammaTable> read(uint32_t id) override;
    bool write(uint32_t id, const GammaTable& table) override;

private:
    X11Connection& x_;
};

}  // namespace pelko::platform
