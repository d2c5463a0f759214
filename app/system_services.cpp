/*
 * Builds the Linux backends for sound, screen brightness, power, Bluetooth and accessory
 * batteries, and registers them as the shared instances behind the platform interfaces. Installing
 * creates each backend on the caller's run loop or on a connection, then hands its raw pointer to
 * the matching setShared. The returned object owns the backends, so it must be kept for as long as
 * anything reads those shared instances. Its destruction first unregisters the pointers and then
 * frees the backends.
 */
#include "app/system_services.h"

#include "platform/accessory_batteries.h"
#include "platform/audio_capture.h"
#include "platform/audio_objects.h"
#include "platform/battery_registry.h"
#include "platform/bluetooth_devices.h"
#include "platform/display_brightness.h"
#include "platform/linux/bluez_devices.h"
#include "platform/linux/loop_bus.h"
#include "platform/linux/power_profiles.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/pulse_audio_objects.h"
#include "platform/linux/pulse_connection.h"
#include "platform/linux/pulse_recording_apps.h"
#include "platform/linux/sysfs_backlight.h"
#include "platform/linux/sysfs_power_supplies.h"
#include "platform/linux/upower_accessories.h"
#include "platform/low_power_mode.h"
#include "platform/microphone.h"
#include "platform/power_sources.h"
#include "platform/recording_apps.h"
#include "platform/system_log.h"

namespace pelko {

// Members are destroyed in reverse order of declaration, so the sound connection must stay first:
// the four audio members below are built on a reference to it and have to go before it does.
struct SystemServices::Parts {
    std::unique_ptr<platform::PulseConnection> sound;
    std::unique_ptr<platform::PulseAudioObjects> audio;
    std::unique_ptr<platform::PulseRecordingApps> recording;
    std::unique_ptr<platform::PulseAudioCapture> capture;
    std::unique_ptr<platform::PulseMicrophone> microphone;
    std::unique_ptr<platform::SysfsBacklight> backlight;
    std::unique_ptr<platform::SysfsPowerSupplies> power;
    std::unique_ptr<platform::LowPowerMode> lowPower;
    std::unique_ptr<platform::BluetoothDevices> bluetooth;
    std::unique_ptr<platform::UPowerAccessories> accessories;
};

std::unique_ptr<SystemServices> SystemServices::install(platform::RunLoop& loop, const Places& places) {
    auto p = std::make_unique<Parts>();
    // The connection says itself when no sound server answers, and follows one that comes later.
    p->sound = std::make_unique<platform::PulseConnection>(loop);
    // Sound objects, recording apps, capture and microphone all take this one connection, so it
    // must exist before the first of them.
    p->audio = std::make_unique<platform::PulseAudioObjects>(*p->sound);
    p->recording = std::make_unique<platform::PulseRecordingApps>(*p->sound);
    platform::AudioObjects::setShared(p->audio.get());
    platform::RecordingApps::setShared(p->recording.get());
    p->capture = std::make_unique<platform::PulseAudioCapture>(*p->sound);
    platform::AudioCapture::setShared(p->capture.get());
    p->microphone = std::make_unique<platform::PulseMicrophone>(*p->sound);
    platform::Microphone::setShared(p->microphone.get());

    // The backlight is made only when a device is found under the given directory. Otherwise the
    // pointer stays null, nothing is registered for brightness, and a notice names the directory
    // searched.
    if (platform::SysfsBacklight::choose(places.backlight)) {
        p->backlight = std::make_unique<platform::SysfsBacklight>(loop, places.backlight,
                                                                  platform::LoopBus::connect(true, "backlight"));
        platform::DisplayBrightness::setShared(p->backlight.get());
    } else {
        platform::platformNotice("no backlight under " + places.backlight.string() +
                                 ": no built-in display's brightness to follow or set");
    }
    p->power = std::make_unique<platform::SysfsPowerSupplies>(loop, places.powerSupplies,
                                                              platform::LoopBus::connect(true, "power"));
    platform::PowerSources::setShared(p->power.get());
    // One object serves both interfaces, so both registrations have to be cleared before it is
    // freed.
    platform::BatteryRegistry::setShared(p->power.get());
    // Each says itself when its daemon does not answer; the memory forms then read as off and none.
    p->lowPower = platform::makePowerProfilesLowPowerMode(loop);
    // The maker can return null; the shared instance is then left as it was, and the destructor
    // makes the same test.
    if (p->lowPower) platform::LowPowerMode::setShared(p->lowPower.get());
    p->bluetooth = platform::makeBlueZDevices(loop);
    if (p->bluetooth) platform::BluetoothDevices::setShared(p->bluetooth.get());
    p->accessories =
        std::make_unique<platform::UPowerAccessories>(platform::LoopBus::connect(true, "device batteries"));
    platform::AccessoryBatteries::setShared(p->accessories.get());
    return std::unique_ptr<SystemServices>(new SystemServices(std::move(p)));
}

SystemServices::SystemServices(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

// The body runs before parts_ is destroyed, so the shared pointers are cleared while the backends
// still exist.
SystemServices::~SystemServices() {
    if (parts_->bluetooth) platform::BluetoothDevices::setShared(nullptr);
    if (parts_->lowPower) platform::LowPowerMode::setShared(nullptr);
    platform::AccessoryBatteries::setShared(nullptr);
    platform::BatteryRegistry::setShared(nullptr);
    platform::PowerSources::setShared(nullptr);
    platform::DisplayBrightness::setShared(nullptr);
    platform::Microphone::setShared(nullptr);
    platform::AudioCapture::setShared(nullptr);
    platform::RecordingApps::setShared(nullptr);
    platform::AudioObjects::setShared(nullptr);
}

// The reference is valid only while this object lives, since the connection is owned by its parts.
platform::PulseConnection& SystemServices::sound() const {
    return *parts_->sound;
}

}  // namespace pelko
