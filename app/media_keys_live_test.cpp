// The volume keys on a real X server and a private sound server: pressed through XTest while
// the settings take them over, the key raises the bound sink by one step and no other window
// sees it; with the setting off the key reaches the focused window and the volume stays.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "app/desktop.h"
#include "core/settings.h"
#include "media/media_key_interceptor.h"
#include "platform/accessibility.h"
#include "platform/defaults.h"
#include "platform/linux/pulse_audio_objects.h"
#include "platform/linux/pulse_connection.h"
#include "platform/testing/private_pulse_server.h"
#include "platform/testing/test_env.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_event_tap.h"
#include "platform/x11/x11_panel_window.h"

namespace pelko {
namespace {

// Another program's window with the keyboard focus: which key presses reach it.
class FocusedWindow {
public:
    explicit FocusedWindow(const std::string& display) {
        c_ = xcb_connect(display.c_str(), nullptr);
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        uint32_t events = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(c_, window_);
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~FocusedWindow() { xcb_disconnect(c_); }
    // Takes a key as the desktop's settings daemon does, before anyone else.
    void grab(xcb_keycode_t code) {
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        xcb_grab_key(c_, 1, screen->root, XCB_MOD_MASK_ANY, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // The key codes pressed in it since the last look.
    std::vector<xcb_keycode_t> pressed() {
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // everything sent has come
        std::vector<xcb_keycode_t> out;
        while (auto* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & ~0x80) == XCB_KEY_PRESS)
                out.push_back(reinterpret_cast<xcb_key_press_event_t*>(e)->detail);
            free(e);
        }
        return out;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_;
};

TEST(MediaKeysLiveTest, AVolumeKeyStepsTheSinkWhileTakenAndReachesOtherWindowsOtherwise) {
    if (!platform::VirtualDisplay::available() || !pelko::testing::PrivatePulseServer::available())
        GTEST_SKIP() << "no Xvfb or no PulseAudio here";
    platform::SystemRunLoop loop;
    std::string error;
    auto display = platform::VirtualDisplay::start({800, 600, false}, &error);
    ASSERT_TRUE(display) << error;
    auto desktop = Desktop::open(loop, display->name().c_str());
    ASSERT_TRUE(desktop);
    auto& tap = static_cast<platform::X11EventTap&>(platform::EventTap::shared());
    platform::X11Driver driver(desktop->connection());

    pelko::testing::PrivatePulseServer server(loop, {"module-null-sink sink_name=speakers"});
    ASSERT_TRUE(server.isRunning());
    server.pactl({"set-sink-volume", "speakers", "50%"});
    platform::PulseConnection connection(loop);
    platform::PulseAudioObjects audio(connection);
    VolumeMonitor volume(audio, loop);
    ASSERT_TRUE(loop.runWhileWaiting([&] { return volume.device != 0 && volume.level.get() == 0.5f; },
                                     pelko::testing::liveLimit));
    platform::MemoryDisplayBrightness noDisplay;
    BrightnessMonitor brightness(noDisplay, loop);

    auto defaults = platform::Defaults::inMemory();
    Settings settings(*defaults);
    settings.hideSystemPopups = true;
    platform::setProcessTrustedForAccessibility(true);
    auto& keyboard = static_cast<platform::X11WindowSystem&>(platform::WindowSystem::shared()).keyboard();
    auto raise = keyboard.keycodeFor(platform::X11EventTap::keysym(platform::MediaKey::volumeUp));
    auto lower = keyboard.keycodeFor(platform::X11EventTap::keysym(platform::MediaKey::volumeDown));
    auto a = keyboard.keycodeFor('a');
    ASSERT_TRUE(raise && lower);
    FocusedWindow other(display->name());
    other.grab(lower);  // held by another program already: it stays theirs

    MediaKeyInterceptor keys(volume, brightness, settings, tap, loop);
    keys.start();
    ASSERT_TRUE(keys.isInstalled());
    EXPECT_EQ(tap.grabbed(), (std::set<platform::MediaKey>{platform::MediaKey::volumeUp, platform::MediaKey::mute}));
    EXPECT_EQ(tap.heldElsewhere(), std::set<platform::MediaKey>{platform::MediaKey::volumeDown});
    auto tapKey = [&](xcb_keycode_t code) {
        driver.key(code, true);
        driver.key(code, false);
        loop.runUntil(loop.now() + 0.05);
    };
    tapKey(a);
    EXPECT_EQ(other.pressed(), std::vector<xcb_keycode_t>{a});  // the window has the keyboard

    tapKey(raise);
    EXPECT_EQ(volume.level.get(), 0.5625f);
    EXPECT_GE(volume.changeCount.get(), 1);
    EXPECT_TRUE(other.pressed().empty());
    EXPECT_TRUE(loop.runWhileWaiting(
        [&] {
            return server.pactl({"get-sink-volume", "speakers"}).find("36864") != std::string::npos;
        },
        10));
    tapKey(lower);
    EXPECT_EQ(volume.level.get(), 0.5625f);  // the other program's key
    EXPECT_EQ(other.pressed(), std::vector<xcb_keycode_t>{lower});

    // The setting off: the grab goes, the key reaches the window, the volume stays.
    settings.hideSystemPopups = false;
    loop.runUntil(loop.now() + 0.05);
    EXPECT_TRUE(tap.grabbed().empty());
    int counted = volume.changeCount.get();
    tapKey(raise);
    EXPECT_EQ(other.pressed(), std::vector<xcb_keycode_t>{raise});
    EXPECT_EQ(volume.level.get(), 0.5625f);
    EXPECT_EQ(volume.changeCount.get(), counted);
    platform::setProcessTrustedForAccessibility(std::nullopt);
}

}  // namespace
}  // namespace pelko
