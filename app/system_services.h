// The machine's forms of the services the monitors read: the sound server's connection with
// the sound devices, the recording programs, the visualiser's recording and the microphone check's input on it
// (PulseAudio, or PipeWire's Pulse server), the panel's backlight and the power supplies (sysfs, logind and UPower on
// the system bus), the battery's detail (sysfs), Low Power Mode (power-profiles-daemon) and the Bluetooth devices
// (BlueZ), installed as the
// shared instances for as long as this object lives. What is missing is said once in the log, and the monitors then
// read as on a machine without it.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/run_loop.h"

namespace pelko::platform {
class PulseConnection;
}

namespace pelko {

class SystemServices {
public:
    struct Places {
        std::filesystem::path backlight = "/sys/class/backlight";
        std::filesystem::path powerSupplies = "/sys/class/power_supply";
    };
    static std::unique_ptr<SystemServices> install(platform::RunLoop& loop, const Places& places);
    static std::unique_ptr<SystemServices> install(platform::RunLoop& loop) { return install(loop, Places{}); }
    ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    // The one connection to the sound server, for the Linux forms that record or play on it.
    platform::PulseConnection& sound() const;

private:
    struct Parts;
    explicit SystemServices(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace pelko
