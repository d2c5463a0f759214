// The built-in panel's backlight, under /sys/class/backlight. Of several devices the one
// that drives the panel is chosen: a "raw" device on the laptop's own connector (eDP, LVDS,
// DSI), then a "firmware" one, then any other raw, then a "platform" one. Its brightness is
// read from `brightness` over `max_brightness`; it is set through logind's
// Session.SetBrightness on the system bus (no root needed), else by writing the file when this
// process may, else not at all. The backlight sends no change notices: the monitor reads it
// every 0.1 s. The lowest setting keeps the panel lit (1, never 0), as 0 turns many panels off.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/display_brightness.h"
#include "platform/run_loop.h"

// The whole connection type, so callers may pass nullptr for none.
#include <sdbus-c++/IConnection.h>

namespace sdbus {
class IProxy;
}  // namespace sdbus

namespace pelko::platform {

class LoopBus;

class SysfsBacklight final : public DisplayBrightness {
public:
    // `system`: a system-bus connection for logind, or nullptr for none.
    SysfsBacklight(RunLoop& loop, std::filesystem::path root, std::unique_ptr<sdbus::IConnection> system);
    ~SysfsBacklight() override;

    // Which of the devices under `root` drives the panel; none when there is none.
    static std::optional<std::string> choose(const std::filesystem::path& root);
    const std::string& deviceName() const { return device_; }

    std::optional<uint32_t> builtInDisplay() override;
    bool canGet() const override { return true; }
    bool canSet() const override { return session_ || writable_; }
    bool canRegister() const override { return false; }
    int32_t get(uint32_t display, float& value) override;
    void set(uint32_t display, float value) override;
    int32_t registerForChanges(uint32_t, std::function<void()>) override { return -1; }

    static constexpr uint32_t panel = 1;  // the one display it knows

private:
    std::optional<long> number(const char* file) const;

    std::filesystem::path root_;
    std::string device_;
    bool writable_ = false;
    bool saidRefused_ = false;
    std::unique_ptr<LoopBus> bus_;
    std::unique_ptr<sdbus::IProxy> session_;
};

}  // namespace pelko::platform
