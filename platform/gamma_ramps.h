// The displays' colour transfer ramps (gamma tables), one per active display controller: what
// the warm screen scales. On Linux they are XRandR's CRTC gamma ramps (platform/linux); the
// memory form stands in for tests and where no X display is open.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace pelko::platform {

// Per-channel transfer values, normally 0 to 1, all of one length.
struct GammaTable {
    std::vector<float> red, green, blue;
    size_t size() const { return red.size(); }
    bool operator==(const GammaTable&) const = default;
};

class GammaRamps {
public:
    virtual ~GammaRamps() = default;
    // The controllers that drive a connected output.
    virtual std::vector<uint32_t> active() = 0;
    // None when the controller has no ramp (size 0), fewer than 2 samples, or is gone.
    virtual std::optional<GammaTable> read(uint32_t id) = 0;
    // False when the controller is gone or refuses the table (another length).
    virtual bool write(uint32_t id, const GammaTable& table) = 0;

    // None installed: no displays (the program installs the XRandR form with the display).
    static GammaRamps& shared();
    static void setShared(GammaRamps* ramps);
};

class MemoryGammaRamps final : public GammaRamps {
public:
    std::vector<uint32_t> active() override;
    std::optional<GammaTable> read(uint32_t id) override;
    bool write(uint32_t id, const GammaTable& table) override;

    std::map<uint32_t, GammaTable> tables;  // the ramps each controller shows now
    int writes = 0;
};

// A straight ramp of n samples from 0 to 1.
GammaTable identityTable(size_t n);

}  // namespace pelko::platform
