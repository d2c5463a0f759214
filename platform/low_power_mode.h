// Whether the machine runs in its low-power mode. Linux: power-profiles-daemon's active
// profile on the system bus is "power-saver" (platform/linux/power_profiles.h); without the
// daemon, or in tests, the memory form, which is off unless a test sets it.
#pragma once

namespace pelko::platform {

class LowPowerMode {
public:
    virtual ~LowPowerMode() = default;
    // Asked afresh each time.
    virtual bool isEnabled() = 0;

    static LowPowerMode& shared();
    static void setShared(LowPowerMode* mode);
};

class MemoryLowPowerMode final : public LowPowerMode {
public:
    bool enabled = false;
    bool isEnabled() override { return enabled; }
};

}  // namespace pelko::platform
