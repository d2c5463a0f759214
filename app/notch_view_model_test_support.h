// A view model on a manual run loop, with fresh settings, add-on models and recording
// platform services, for the view model's tests.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/notch_view_model.h"
#include "media/screen_power.h"
#include "platform/audio_capture.h"
#include "platform/defaults.h"
#include "platform/display_brightness.h"
#include "platform/memory/memory_audio_objects.h"
#include "platform/memory/memory_system_time_events.h"
#include "platform/memory/sound.h"
#include "platform/pasteboard.h"
#include "platform/power_sources.h"
#include "platform/testing/test_env.h"
#include "platform/workspace.h"

namespace pelko::testing {

// Monday 2026-12-21 12:00 UTC.
inline constexpr Date kNoon = 1'797'336'000 + 6 * 86400;

inline CalendarReminders::AgendaItem agendaItem(std::string id, std::string title, Date start, Date end,
                                                bool allDay = false) {
    CalendarReminders::AgendaItem i;
    i.id = std::move(id);
    i.title = std::move(title);
    i.start = start;
    i.end = end;
    i.isAllDay = allDay;
    i.color = colors::purple;
    return i;
}

// What an alert looks like on the card: prominent buttons are marked with a star.
struct AlertLook {
    std::string symbol, title, subtitle;
    std::vector<std::string> buttons;
    bool ringing = false, silent = false;
    std::optional<double> dismissAfter;
    bool operator==(const AlertLook&) const = default;
};

inline AlertLook look(const NotchAlert& a) {
    AlertLook l{a.symbol, a.title, a.subtitle, {}, a.ringing, a.silent, a.dismissAfter};
    for (auto& b : a.actions) l.buttons.push_back(b.title + (b.prominent ? "*" : ""));
    return l;
}

inline std::ostream& operator<<(std::ostream& os, const AlertLook& l) {
    os << "{" << l.symbol << " | " << l.title << " | " << l.subtitle << " | [";
    for (auto& b : l.buttons) os << b << ",";
    os << "] ring " << l.ringing << " silent " << l.silent << " after "
       << (l.dismissAfter ? std::to_string(*l.dismissAfter) : "none") << "}";
    return os;
}

// Runs the current alert's button with that title, as the card does (the run is copied first:
// dismissing ends the alert that holds it).
inline void pressButton(NotchViewModel& vm, platform::ManualRunLoop& loop, const std::string& title) {
    ASSERT_TRUE(vm.alert.get());
    for (auto& b : vm.alert.get()->actions)
        if (b.title == title) {
            auto run = b.run;
            run();
            loop.runUntilIdle();
            return;
        }
    FAIL() << "no button " << title;
}

// The services and shared stores a view model reads, on a manual loop, installed for the test.
class NotchTestEnvironment : public ::testing::Test {
public:
    NotchTestEnvironment() {
        tzset();  // TZ is pinned to UTC below, before any local time is read
        platform::RunLoop::setMain(&loop);
        platform::Defaults::setStandard(defaults.get());
        platform::SoundPlayer::setShared(&sounds);
        platform::Haptics::setShared(&haptics);
        platform::Workspace::setShared(&workspace);
        platform::Pasteboard::setGeneral(&pasteboard);
        platform::SystemTimeEvents::setShared(&timeEvents);  // never the real system bus
        platform::AudioObjectTable::Device output;
        output.name = "Speakers";
        output.output = true;
        output.volume = 0.5f;
        output.muted = false;
        speakers = audio.add(output);
        audio.setDefaultOutput(speakers);
        platform::AudioObjects::setShared(&audio);
        platform::AudioCapture::setShared(&capture);
        platform::DisplayBrightness::setShared(&display);
        platform::PowerSources::setShared(&power);
        settingsStore = std::make_unique<Settings>(*defaults);
        Settings::setShared(settingsStore.get());
        // Made once the private defaults are in place: the file tray reads and writes them.
        registry = std::make_unique<AddOns>(loop);
        AddOns::setShared(registry.get());
        resetSettings();
    }
    ~NotchTestEnvironment() override {
        AddOns::setShared(nullptr);
        Settings::setShared(nullptr);
        platform::PowerSources::setShared(nullptr);
        platform::DisplayBrightness::setShared(nullptr);
        platform::AudioCapture::setShared(nullptr);
        platform::AudioObjects::setShared(nullptr);
        platform::SystemTimeEvents::setShared(nullptr);
        platform::Pasteboard::setGeneral(nullptr);
        platform::Workspace::setShared(nullptr);
        platform::Haptics::setShared(nullptr);
        platform::SoundPlayer::setShared(nullptr);
        platform::Defaults::setStandard(nullptr);
        platform::RunLoop::setMain(nullptr);
    }

    // A new user's starting sets would fill every list; the tests start from none.
    static void resetSettings() {
        auto& s = Settings::shared();
        s.showMusicActivity = true;
        s.showVolumeHUD = true;
        s.showBrightnessHUD = true;
        s.showBatteryActivity = true;
        s.showAirPodsActivity = true;
        s.batteryAlerts = true;
        s.batteryTips = true;
        s.calendarReminders = true;
        s.addOns = std::set<AddOn>{};
        s.focusMinutes = 25;
        s.breakMinutes = 5;
        s.liveExtras = std::set<LiveExtra>{};
        s.pageOrder = NotchPage::defaultOrder();
        s.hiddenPages = std::set<NotchPage>{};
        s.opensOnFirstPage = true;
        s.moments = std::set<MomentKind>{MomentKind::morning,  MomentKind::ready, MomentKind::timeLeft,
                                         MomentKind::followUp, MomentKind::leave, MomentKind::windDown};
        s.leadActivity = std::nullopt;
        s.restingHandle = true;
        s.activitiesWithoutNotch = false;
        s.deferToMacOS = true;
        s.haptics = true;
    }

    Settings& settings() { return Settings::shared(); }
    AddOns& addOns() { return *registry; }

    ScopedEnv zone{"TZ", "UTC"};
    platform::ManualRunLoop loop{kNoon};
    std::unique_ptr<platform::Defaults> defaults = platform::Defaults::inMemory();
    platform::MemorySoundPlayer sounds;
    platform::MemoryHaptics haptics;
    platform::RecordingWorkspace workspace;
    platform::MemoryPasteboard pasteboard;
    platform::MemorySystemTimeEvents timeEvents;
    // The sound devices: one output, half way up.
    platform::MemoryAudioObjects audio{loop};
    platform::AudioObjectID speakers = 0;
    // What the machine plays, for the visualiser: silence until a test plays something.
    platform::MemoryAudioCapture capture;
    // No built-in display until a test gives one; no battery until a test reads one.
    platform::MemoryDisplayBrightness display;
    platform::MemoryPowerSources power;
    std::unique_ptr<Settings> settingsStore;
    std::unique_ptr<AddOns> registry;
};

class ViewModelTest : public NotchTestEnvironment {
public:
    ViewModelTest() {
        vm = std::make_unique<NotchViewModel>();
        loop.runUntilIdle();
    }
    ~ViewModelTest() override { vm.reset(); }

    AlertLook shown() const {
        if (vm->alert.get()) return look(*vm->alert.get());
        AlertLook none;
        none.symbol = "(none)";
        return none;
    }
    // Runs the alert's button with that title.
    void press(const std::string& title) { pressButton(*vm, loop, title); }
    void playSong(const std::string& title) {
        vm->nowPlaying.appBundleID = std::string("org.example.player");
        vm->nowPlaying.title = title;
        vm->nowPlaying.isPlaying = true;
        loop.runUntilIdle();
    }

    std::unique_ptr<NotchViewModel> vm;
};

}  // namespace pelko::testing
