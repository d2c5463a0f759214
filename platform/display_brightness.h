// The built-in display's brightness, as the brightness monitor reads and sets it: which
// display is built in, and the three functions of the system's brightness service, each of
// which may be missing. Linux: the panel's backlight under /sys/class/backlight
// (platform/linux/sysfs_backlight.h); tests and machines without one use the memory form.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/published.h"

namespace pelko::platform {

class DisplayBrightness {
public:
    virtual ~DisplayBrightness() = default;

    // The first online display that is built in; none without one.
    virtual std::optional<uint32_t> builtInDisplay() = 0;

    // Which functions the service has.
    virtual bool canGet() const = 0;
    virtual bool canSet() const = 0;
    virtual bool canRegister() const = 0;
    // 0 on success, with the brightness from 0 to 1.
    virtual int32_t get(uint32_t display, float& value) = 0;
    // Takes a value from 0 to 1.
    virtual void set(uint32_t display, float value) = 0;
    // 0 when registered: the callback then comes (on any thread) after each change.
    virtual int32_t registerForChanges(uint32_t display, std::function<void()> callback) = 0;

    static DisplayBrightness& shared();
    static void setShared(DisplayBrightness* brightness);
};

// A display that tests (and machines without a backlight) control. `display` none: no built-in display.
class MemoryDisplayBrightness final : public DisplayBrightness {
public:
    std::optional<uint32_t> display;
    bool hasGet = true, hasSet = true, hasRegister = false;
    float brightness = 0.5f;
    int32_t getStatus = 0;
    int gets = 0, sets = 0;
    std::function<void()> changed;  // the registered callback

    std::optional<uint32_t> builtInDisplay() override { return display; }
    bool canGet() const override { return hasGet; }
    bool canSet() const override { return hasSet; }
    bool canRegister() const override { return hasRegister; }
    int32_t get(uint32_t, float& value) override {
        ++gets;
        if (getStatus == 0) value = brightness;
        return getStatus;
    }
    void set(uint32_t, float value) override {
        brightness = value;
        ++sets;
    }
    int32_t registerForChanges(uint32_t, std::function<void()> callback) override {
        changed = std::move(callback);
        return 0;
    }
};

}  // namespace pelko::platform
