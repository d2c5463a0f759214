// The settings window on a real X server: it comes up where it was asked, draws what the same
// views draw offscreen, and a click on a switch writes its setting.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/settings.h"
#include "platform/defaults.h"
#include "platform/linux/xrandr_screens.h"
#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_panel_window.h"
#include "settings/settings_view.h"
#include "settings/settings_window_frame.h"

namespace pelko {
namespace {

using namespace platform;

// The offscreen picture serves twice: as the reference for the pixels on the screen, and as the
// map that tells where to click.
TEST(SettingsLiveTest, TheWindowShowsWhatThePictureShowsAndTakesClicks) {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
    std::string error;
    // Declared before the connection, so the display is destroyed after everything that talks to
    // it.
    auto display = VirtualDisplay::start({1280, 800, false}, &error);
    ASSERT_TRUE(display) << error;
    ManualRunLoop loop;
    RunLoop::setMain(&loop);
    auto connection = X11Connection::open(loop, display->name().c_str());
    ASSERT_TRUE(connection);
    XRandrScreens screens(*connection);
    X11WindowSystem windows(*connection);
    ScreensService::setShared(&screens);
    WindowSystem::setShared(&windows);
    auto defaults = Defaults::inMemory();
    Settings settings(*defaults);
    Settings::setShared(&settings);
    SettingsWindow window;
    SettingsWindow::setShared(&window);
    // Showing the window needs this maker for a real frame, so it is set before show().
    window.setFrameMaker([&loop](SettingsWindow& w) { return makeSettingsWindowFrame(w, loop); });
    // Declared after the objects the shared pointers name, so it is destroyed before them and
    // clears the pointers while they still exist. That also holds when a later ASSERT returns
    // early.
    struct Restore {
        ~Restore() {
            SettingsWindow::setShared(nullptr);
            Settings::setShared(nullptr);
            WindowSystem::setShared(nullptr);
            ScreensService::setShared(nullptr);
            RunLoop::setMain(nullptr);
        }
    } restore;
    X11Driver driver(*connection);
    // Handling one event can send requests whose replies arrive later, so sync and loop take
    // several turns.
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            connection->sync();
            loop.runUntilIdle();
        }
    };

    window.show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::notch));
    settle();
    // Centred on the screen (no window manager here to move it).
    const int left = (1280 - 860) / 2, top = (800 - 640) / 2;
    ui::OffscreenHost offscreen(1, {}, &loop);
    ui::Bitmap picture = offscreen.render(SettingsView(window), {kSettingsWidth, kSettingsHeight});
    // The shot covers the whole screen, so window pixel (0, 0) is found at (210, 80).
    cairo_surface_t* shot = driver.screenshot();
    ASSERT_TRUE(shot);
    const uint8_t* data = cairo_image_surface_get_data(shot);
    // Rows are stepped by the stride, since it may be larger than the width times four.
    const int stride = cairo_image_surface_get_stride(shot);
    long differing = 0;
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 860; ++x) {
            uint32_t s;
            std::memcpy(&s, data + (top + y) * stride + (left + x) * 4, 4);
            uint32_t p = picture.pixel(x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(int((s >> shift) & 0xff) - int((p >> shift) & 0xff)) > 2) {
                    // A pixel counts once however many channels differ. A channel 2 apart passes,
                    // 3 apart counts; the top byte is ignored.
                    ++differing;
                    break;
                }
        }
    cairo_surface_destroy(shot);
    // The limit is 550 of 550,400 pixels, so 549 may differ.
    EXPECT_LT(differing, 860 * 640 / 1000) << "the window differs from the offscreen picture";

    // The Volume switch, at the trailing end of its row: a real click writes the setting.
    const bool before = settings.showVolumeHUD.get();
    std::optional<ui::AccessibilityElement> volume;
    for (auto& e : offscreen.accessibilityElements())
        if (e.label == "Volume") volume = e;
    ASSERT_TRUE(volume);
    const auto& g = connection->geometry();
    // Element frames are relative to the window, hence the added left and top. Eighteen pixels in
    // from the trailing edge lands on the switch.
    driver.moveTo(g.toPoints(left + int(volume->frame.maxX()) - 18, top + int(volume->frame.midY())));
    driver.click();
    settle();
    EXPECT_EQ(settings.showVolumeHUD.get(), !before);
    // Closes the window while the loop, the connection and the shared objects are still there to
    // handle it.
    window.windowWillClose();
    settle();
}

}  // namespace
}  // namespace pelko
