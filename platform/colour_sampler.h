// The system's colour sampler: the user picks a colour anywhere on screen.
// The X form is X11ColourSampler (platform/x11); the memory form is for tests, which finish it.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "platform/color.h"

namespace pelko::platform {

class ColourSampler {
public:
    virtual ~ColourSampler() = default;
    // Calls back once, on the main loop: the picked colour, or nothing when cancelled.
    virtual void sample(std::function<void(std::optional<Color>)> done) = 0;

    static ColourSampler& shared();
    static void setShared(ColourSampler* sampler);
};

class MemoryColourSampler final : public ColourSampler {
public:
    void sample(std::function<void(std::optional<Color>)> done) override { pending = std::move(done); }
    void finish(std::optional<Color> picked) {
        if (auto d = std::exchange(pending, nullptr)) d(picked);
    }
    std::function<void(std::optional<Color>)> pending;
};

}  // namespace pelko::platform
