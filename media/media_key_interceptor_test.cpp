#include "media/media_key_interceptor.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/accessibility.h"
#include "platform/defaults.h"
#include "platform/memory/memory_audio_objects.h"

using namespace pelko;
using namespace pelko::platform;
using Key = MediaKey;

namespace {

class MediaKeysTest : public ::testing::Test {
protected:
    MediaKeysTest() {
        settings.hideSystemPopups = true;
        setProcessTrustedForAccessibility(true);
    }
    ~MediaKeysTest() override { setProcessTrustedForAccessibility(std::nullopt); }

    // A press and its release, as the keyboard sends them.
    std::pair<bool, bool> press(int key, uint64_t flags = 0) {
        bool down = tap.deliver(TapEvent::mediaKey(key, true, flags));
        bool up = tap.deliver(TapEvent::mediaKey(key, false, flags));
        return {down, up};
    }
    static constexpr std::pair<bool, bool> swallowed{false, false}, passed{true, true};

    ManualRunLoop loop;
    MemoryDisplayBrightness display;
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    Settings settings{*defaults};
    MemoryAudioObjects audio{loop};
    // One output half way up and a built-in display half bright, before the monitors come.
    AudioObjectID speakers = [this] {
        AudioObjectTable::Device d;
        d.output = true;
        d.volume = 0.5f;
        d.muted = false;
        auto id = audio.add(d);
        audio.setDefaultOutput(id);
        display.display = 1;
        display.brightness = 0.5f;
        return id;
    }();
    VolumeMonitor volume{audio, loop};
    BrightnessMonitor brightness{display, loop};
    MemoryEventTap tap;
    MediaKeyInterceptor keys{volume, brightness, settings, tap, loop};
};

}  // namespace

TEST_F(MediaKeysTest, TakenKeysStepTheMonitorsAndTheirReleasesGoWithThem) {
    keys.start();
    ASSERT_TRUE(keys.isInstalled());
    EXPECT_EQ(tap.taken,
              (std::set<Key>{Key::volumeUp, Key::volumeDown, Key::mute, Key::brightnessUp, Key::brightnessDown}));

    EXPECT_EQ(press(TapEvent::volumeUpKey), swallowed);
    EXPECT_EQ(volume.level.get(), 0.5625f);  // one step, not two: the release does nothing
    EXPECT_EQ(volume.changeCount.get(), 1);
    loop.advance(0.1);
    EXPECT_EQ(press(TapEvent::volumeUpKey, TapEvent::shift | TapEvent::option), swallowed);
    EXPECT_EQ(volume.level.get(), 0.578125f);  // a fine step
    loop.advance(0.1);
    EXPECT_EQ(press(TapEvent::volumeUpKey, TapEvent::option), passed);  // Option alone: the desktop's
    EXPECT_EQ(volume.level.get(), 0.578125f);

    EXPECT_EQ(press(TapEvent::muteKey), swallowed);
    EXPECT_TRUE(volume.isMuted.get());
    loop.advance(0.1);
    EXPECT_FALSE(tap.deliver(TapEvent{TapEvent::keyDown, TapEvent::brightnessUpKeyCode}));  // the plain key form
    EXPECT_FALSE(tap.deliver(TapEvent{TapEvent::keyUp, TapEvent::brightnessUpKeyCode}));
    EXPECT_FLOAT_EQ(brightness.level.get(), 0.5625f);
    EXPECT_EQ(press(TapEvent::brightnessDownKey), swallowed);
    EXPECT_FLOAT_EQ(display.brightness, 0.5f);

    // Other keys and other system-defined events pass at once.
    EXPECT_TRUE(tap.deliver(TapEvent{TapEvent::keyDown, 12}));
    EXPECT_TRUE(tap.deliver(TapEvent::mediaKey(16, true)));  // play
    TapEvent other = TapEvent::mediaKey(TapEvent::volumeUpKey, true);
    other.subtype = 7;
    EXPECT_TRUE(tap.deliver(other));
}

TEST_F(MediaKeysTest, PressesOfOneKeyCloserThanTwoHundredthsStepOnce) {
    keys.start();
    tap.deliver(TapEvent::mediaKey(TapEvent::volumeUpKey, true));
    loop.advance(0.01);
    EXPECT_FALSE(tap.deliver(TapEvent::mediaKey(TapEvent::volumeUpKey, true)));  // swallowed, no step
    EXPECT_EQ(volume.level.get(), 0.5625f);
    tap.deliver(TapEvent::mediaKey(TapEvent::volumeDownKey, true));  // another key acts
    EXPECT_EQ(volume.level.get(), 0.5f);
    loop.advance(0.025);
    tap.deliver(TapEvent::mediaKey(TapEvent::volumeDownKey, true));
    EXPECT_EQ(volume.level.get(), 0.4375f);
}

TEST_F(MediaKeysTest, KeysPassWhenTheirDisplayIsOffOrNothingCanActOnThem) {
    keys.start();
    settings.showVolumeHUD = false;
    EXPECT_EQ(press(TapEvent::muteKey), passed);
    EXPECT_FALSE(volume.isMuted.get());
    loop.runUntilIdle();
    EXPECT_EQ(tap.taken, (std::set<Key>{Key::brightnessUp, Key::brightnessDown}));  // the grabs follow

    settings.showVolumeHUD = true;
    audio.change(speakers, [](auto& d) { d.volumeSettable = false; });
    EXPECT_EQ(press(TapEvent::volumeUpKey), passed);

    display.display = std::nullopt;  // no built-in display
    EXPECT_EQ(press(TapEvent::brightnessUpKey), passed);
    loop.runUntilIdle();
    volume.objectWillChange.send();  // any change of the monitors looks again
    loop.runUntilIdle();
    EXPECT_TRUE(tap.taken.empty());

    // Both settings off after the tap came: it stays, and every key passes.
    display.display = 1;
    settings.hideSystemPopups = false;
    settings.spotlightFromNotch = false;
    EXPECT_EQ(press(TapEvent::brightnessUpKey), passed);
    EXPECT_TRUE(keys.isInstalled());
}

TEST_F(MediaKeysTest, CommandSpaceIsNeverSwallowedAndToldOnceForAPlainPress) {
    int told = 0;
    keys.onSpotlightKey = [&] { ++told; };
    keys.start();
    auto space = [&](uint64_t flags, bool repeat = false) {
        TapEvent e{TapEvent::keyDown, TapEvent::spaceKeyCode, repeat, flags};
        return tap.deliver(e);
    };
    EXPECT_TRUE(space(TapEvent::command));
    EXPECT_EQ(told, 0);  // told on the next turn, the key already on its way
    loop.runUntilIdle();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(space(TapEvent::command | TapEvent::shift));
    EXPECT_TRUE(space(TapEvent::command, true));
    EXPECT_TRUE(space(0));
    loop.runUntilIdle();
    EXPECT_EQ(told, 1);
}

TEST_F(MediaKeysTest, TheTapWaitsForTheUsersGrantAndASettingThatWantsIt) {
    setProcessTrustedForAccessibility(std::nullopt);  // the user's own grant decides
    Defaults::setStandard(defaults.get());
    settings.hideSystemPopups = false;
    brightness.timer.cancel();  // the display's own poll aside
    auto fires = loop.counters().timerFires;
    keys.start();
    EXPECT_FALSE(keys.isInstalled());
    EXPECT_TRUE(keys.isWaiting());
    EXPECT_EQ(press(TapEvent::volumeUpKey), passed);  // no tap: the desktop keeps its keys
    loop.advance(60);
    EXPECT_FALSE(keys.isInstalled());
    EXPECT_EQ(loop.counters().timerFires, fires);  // waiting costs nothing

    grantAccessibility();
    EXPECT_TRUE(defaults->boolForKey("accessibilityGranted"));
    loop.runUntilIdle();
    EXPECT_FALSE(keys.isInstalled());  // trusted, but neither setting asks for it
    settings.spotlightFromNotch = true;
    loop.runUntilIdle();
    EXPECT_TRUE(keys.isInstalled());
    EXPECT_FALSE(keys.isWaiting());
    EXPECT_EQ(tap.installs, 1);
    EXPECT_TRUE(tap.taken.empty());  // the pop-ups are the desktop's still: no key is taken
    Defaults::setStandard(nullptr);
}
