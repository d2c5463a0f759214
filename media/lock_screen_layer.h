// Puts windows above the lock screen. Linux has no such layer: make() gives nothing unless a
// test installed a maker, and callers go without the lock-screen windows.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/panel_window.h"

namespace pelko {

class LockScreenLayer {
public:
    virtual ~LockScreenLayer() = default;
    // Moves the (already ordered-front) window onto the layer; its own level stays.
    virtual void show(platform::PanelWindow& window) = 0;

    static std::unique_ptr<LockScreenLayer> make();
    // nullptr restores the platform's answer (none).
    static void setMaker(std::function<std::unique_ptr<LockScreenLayer>()> maker);
};

// Remembers the windows it was given.
class MemoryLockScreenLayer final : public LockScreenLayer {
public:
    void show(platform::PanelWindow& window) override { shown.push_back(&window); }
    std::vector<platform::PanelWindow*> shown;
};

}  // namespace pelko
