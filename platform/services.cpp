// Defaults of the small platform services that have no Linux form yet, or need none.
#include "platform/app_icons.h"
#include "platform/battery_registry.h"
#include "platform/colour_sampler.h"
#include "platform/display_brightness.h"
#include "platform/event_tap.h"
#include "platform/file_icons.h"
#include "platform/low_power_mode.h"
#include "platform/memory/memory_idle_inhibitor.h"
#include "platform/power_sources.h"
#include "platform/recording_apps.h"
#include "platform/screen_capture.h"
#include "platform/service_slot.h"
#include "platform/text_recognizer.h"
#include "platform/window_activation.h"

namespace pelko::platform {

namespace {
// X11 lets every client read the screen.
class DesktopScreenCaptureAccess final : public ScreenCaptureAccess {
public:
    bool preflight() override { return true; }
    void request(std::function<void(bool)> done) override { done(true); }
};
}  // namespace

ScreenCaptureAccess& ScreenCaptureAccess::shared() {
    static DesktopScreenCaptureAccess desktop;
    return ServiceSlot<ScreenCaptureAccess>::get(desktop);
}
void ScreenCaptureAccess::setShared(ScreenCaptureAccess* access) {
    ServiceSlot<ScreenCaptureAccess>::set(access);
}

// The program installs Tesseract; without it no text is found.
TextRecognizer& TextRecognizer::shared() {
    static MemoryTextRecognizer none;
    return ServiceSlot<TextRecognizer>::get(none);
}
void TextRecognizer::setShared(TextRecognizer* recognizer) {
    ServiceSlot<TextRecognizer>::set(recognizer);
}

ColourSampler& ColourSampler::shared() {
    static MemoryColourSampler none;
    return ServiceSlot<ColourSampler>::get(none);
}
void ColourSampler::setShared(ColourSampler* sampler) {
    ServiceSlot<ColourSampler>::set(sampler);
}

// The program installs the PulseAudio form (platform/linux/pulse_recording_apps.h) at start-up
// when a server answers; without one nobody counts as recording.
RecordingApps& RecordingApps::shared() {
    static MemoryRecordingApps none;
    return ServiceSlot<RecordingApps>::get(none);
}
void RecordingApps::setShared(RecordingApps* service) {
    ServiceSlot<RecordingApps>::set(service);
}

// The program installs the desktop's form (platform/linux/linux_idle_inhibitor.h) at start-up.
IdleInhibitor& IdleInhibitor::shared() {
    static MemoryIdleInhibitor memory;
    return ServiceSlot<IdleInhibitor>::get(memory);
}
void IdleInhibitor::setShared(IdleInhibitor* inhibitor) {
    ServiceSlot<IdleInhibitor>::set(inhibitor);
}

// The program installs the backlight (platform/linux/sysfs_backlight.h) when the machine has
// one; without it there is no built-in display to brighten.
DisplayBrightness& DisplayBrightness::shared() {
    static MemoryDisplayBrightness none;
    return ServiceSlot<DisplayBrightness>::get(none);
}
void DisplayBrightness::setShared(DisplayBrightness* brightness) {
    ServiceSlot<DisplayBrightness>::set(brightness);
}

// The program installs the power supplies (platform/linux/sysfs_power_supplies.h); without
// them there is no battery.
PowerSources& PowerSources::shared() {
    static MemoryPowerSources none;
    return ServiceSlot<PowerSources>::get(none);
}
void PowerSources::setShared(PowerSources* sources) {
    ServiceSlot<PowerSources>::set(sources);
}

// The program installs the power supplies' battery (platform/linux/sysfs_power_supplies.h);
// without it there is no battery to describe.
BatteryRegistry& BatteryRegistry::shared() {
    static MemoryBatteryRegistry none;
    return ServiceSlot<BatteryRegistry>::get(none);
}
void BatteryRegistry::setShared(BatteryRegistry* registry) {
    ServiceSlot<BatteryRegistry>::set(registry);
}

// The program installs power-profiles-daemon's (platform/linux/power_profiles.h) where it answers.
LowPowerMode& LowPowerMode::shared() {
    static MemoryLowPowerMode off;
    return ServiceSlot<LowPowerMode>::get(off);
}
void LowPowerMode::setShared(LowPowerMode* mode) {
    ServiceSlot<LowPowerMode>::set(mode);
}

// The program installs the X form with the display; without one no key is taken.
EventTap& EventTap::shared() {
    static MemoryEventTap none;
    return ServiceSlot<EventTap>::get(none);
}
void EventTap::setShared(EventTap* tap) {
    ServiceSlot<EventTap>::set(tap);
}

AppIcons& AppIcons::shared() {
    static MemoryAppIcons none;
    return ServiceSlot<AppIcons>::get(none);
}
void AppIcons::setShared(AppIcons* icons) {
    ServiceSlot<AppIcons>::set(icons);
}

// The program installs the icon-theme form (platform/ui/desktop_file_icons.h).
FileIcons& FileIcons::shared() {
    static NoFileIcons none;
    return ServiceSlot<FileIcons>::get(none);
}
void FileIcons::setShared(FileIcons* icons) {
    ServiceSlot<FileIcons>::set(icons);
}

// The program installs the X form (platform/x11/x11_window_activation.h) when a display opens.
WindowActivation& WindowActivation::shared() {
    static MemoryWindowActivation none;
    return ServiceSlot<WindowActivation>::get(none);
}
void WindowActivation::setShared(WindowActivation* service) {
    ServiceSlot<WindowActivation>::set(service);
}

bool MemoryWindowActivation::activate(int pid) {
    for (int p : windows) {
        if (p != pid) continue;
        activated.push_back(pid);
        return true;
    }
    return false;
}

}  // namespace pelko::platform
