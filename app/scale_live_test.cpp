// The desktop's scale on a real X server: a private Xvfb (with a compositor) whose settings
// daemon (xsettingsd, with a config of the test's own) says how the desktop is scaled. The
// pointer opens the notch through XTest; the open notch, a tab's menu, the settings window and
// the welcome guide come out at the points × the scale in pixels, and a new config that the
// daemon is told of redraws them at the new scale while everything runs on.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>

#include "app/desktop.h"
#include "app/notch_controller.h"
#include "app/notch_root_view.h"
#include "app/notch_view_model_test_support.h"
#include "app/welcome_view.h"
#include "media/lock_watch.h"
#include "media/screen_power.h"
#include "platform/paths.h"
#include "platform/screens.h"
#include "platform/session_lock.h"
#include "platform/testing/test_env.h"
#include "platform/ui/offscreen_host.h"
#include "platform/x11/testing/settings_daemon.h"
#include "platform/x11/testing/x11_driver.h"
#include "platform/x11/virtual_display.h"
#include "platform/x11/x11_menu_presenter.h"
#include "settings/settings_view.h"
#include "settings/settings_window_frame.h"
#include "settings/welcome_guide.h"

namespace pelko {
namespace {

// What the desktops' settings panels write, for the scales tried here.
const std::string unscaled = "Gdk/WindowScalingFactor 1\nGdk/UnscaledDPI 98304\nXft/DPI 98304\n";
const std::string doubled = "Gdk/WindowScalingFactor 2\nGdk/UnscaledDPI 98304\nXft/DPI 196608\n";
const std::string oneAndAHalf = "Xft/DPI 147456\n";  // as Plasma and Xfce say 150 %

struct Sizes {
    int notch = 0;                      // the open notch's width
    int menuWidth = 0, menuHeight = 0;  // a tab's menu
    int settingsWidth = 0, settingsHeight = 0;
};

class ScaleLiveTest : public testing::NotchTestEnvironment {
protected:
    void SetUp() override {
        if (!platform::VirtualDisplay::available()) GTEST_SKIP() << "Xvfb is not installed; the X tests are skipped";
        if (!pelko::testing::SettingsDaemon::available()) GTEST_SKIP() << "xsettingsd is not installed";
    }
    void TearDown() override {
        notch.reset();
        installed.reset();
        driver.reset();
        desktop.reset();
        daemon.reset();
    }

    // What the notch, the settings window and the guide find installed, for the test's life.
    struct Installed {
        ScreenPower power;
        platform::MemorySessionLock session;
        LockWatch lockWatch{platform::RunLoop::main(), session, LockWatch::Copy::interactive};
        SettingsWindow settingsWindow;
        WelcomeGuide guide;
        explicit Installed(platform::RunLoop& loop) {
            ScreenPower::setShared(&power);
            platform::SessionLockService::setShared(&session);
            LockWatch::setShared(&lockWatch);
            NotchHostingView::setRootView(
                [](NotchViewModel& vm) { return NotchRootView::body(vm, platform::RunLoop::main().now()); });
            SettingsWindow::setShared(&settingsWindow);
            settingsWindow.setFrameMaker([&loop](SettingsWindow& w) { return makeSettingsWindowFrame(w, loop); });
            WelcomeGuide::setShared(&guide);
        }
        ~Installed() {
            WelcomeGuide::setShared(nullptr);
            SettingsWindow::setShared(nullptr);
            NotchHostingView::setRootView(nullptr);
            LockWatch::setShared(nullptr);
            platform::SessionLockService::setShared(nullptr);
            ScreenPower::setShared(nullptr);
        }
    };

    // A desktop of that many pixels whose daemon says the config, and the notch on it.
    ::testing::AssertionResult start(int width, int height, const std::string& config) {
        std::string error;
        display = platform::VirtualDisplay::start({width, height, true}, &error);
        if (!display) return ::testing::AssertionFailure() << error;
        daemon = pelko::testing::SettingsDaemon::start(loop, display->name(), config, &error);
        if (!daemon) return ::testing::AssertionFailure() << error;
        desktop = Desktop::open(loop, display->name().c_str());
        if (!desktop) return ::testing::AssertionFailure() << "no desktop on " << display->name();
        driver = std::make_unique<platform::X11Driver>(desktop->connection());
        if (!driver->waitForCompositor(5)) return ::testing::AssertionFailure() << "no compositor";
        installed.emplace(loop);
        driver->moveTo({10, 10});
        notch = std::make_unique<NotchController>();
        wait(0.2);
        return ::testing::AssertionSuccess();
    }
    double scale() const { return desktop->connection().geometry().scale; }
    // Tells the daemon of a new config; true once the program follows it.
    bool change(const std::string& config, double wanted) {
        if (!daemon->change(config)) return false;
        return platform::X11Driver::waitUntil(
            [&] {
                desktop->connection().sync();
                loop.runUntilIdle();
                return scale() == wanted;
            },
            10);
    }
    void wait(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            loop.advance(1.0 / 60);
            desktop->connection().sync();
        }
        loop.runUntilIdle();
    }
    Rect screen() const { return platform::ScreensService::shared().screens().at(0).frame; }
    void openByHover() {
        driver->moveTo({screen().midX(), screen().maxY() - 10});
        wait(1.2);  // the hover delay and the body's spring
    }
    void leave() {
        driver->moveTo({screen().midX(), screen().midY()});
        wait(1.2);
    }
    // Where the open notch lays out the element with this label, in global points.
    std::optional<Point> element(const std::string& label) {
        Rect frame = notch->panel().frame();
        for (const auto& e : notch->hostingView().host().accessibilityElements())
            if (e.label == label) return Point{frame.minX() + e.frame.midX(), frame.maxY() - e.frame.midY()};
        return std::nullopt;
    }
    std::array<int, 2> pixelSize(xcb_window_t window) {
        auto* c = desktop->connection().raw();
        auto* r = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        std::array<int, 2> size{r ? r->width : 0, r ? r->height : 0};
        free(r);
        return size;
    }
    // The widest row of the panel's opaque pixels: the open notch's width.
    int notchWidth() {
        auto* c = desktop->connection().raw();
        const xcb_window_t window = notch->panel().windowNumber();
        const auto [w, h] = pixelSize(window);
        auto* r = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(w), uint16_t(h), ~0u), nullptr);
        if (!r) return 0;
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
        int widest = 0;
        for (int y = 0; y < h; ++y) {
            int run = 0;
            for (int x = 0; x < w; ++x) {
                run = (pixels[size_t(y) * size_t(w) + size_t(x)] >> 24) >= 0x80 ? run + 1 : 0;
                widest = std::max(widest, run);
            }
        }
        free(r);
        return widest;
    }
    // The program's ordinary window of that title.
    xcb_window_t windowNamed(const std::string& title) {
        auto& x = desktop->connection();
        auto* c = x.raw();
        xcb_window_t found = XCB_NONE;
        if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr)) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i) {
                auto* name = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, children[i], x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), 0, 64),
                    nullptr);
                if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                        size_t(xcb_get_property_value_length(name))) == title)
                    found = children[i];
                free(name);
            }
            free(tree);
        }
        return found;
    }
    // Opens the notch, a tab's menu and the settings window, measures them, and closes them.
    Sizes measure(const std::string& shots) {
        Sizes s;
        openByHover();
        EXPECT_TRUE(notch->vm.isOpen.get());
        s.notch = notchWidth();
        driver->writeScreenshot(platform::paths::temporary() / ("pelko-scale-" + shots + "-notch.png"));
        if (auto tab = element("Clock"); tab) {
            driver->moveTo(*tab);
            wait(0.1);
            driver->click(3);
            wait(0.2);
            auto& menus = desktop->menus();
            EXPECT_TRUE(menus.isShowing());
            if (menus.isShowing()) {
                std::tie(s.menuWidth, s.menuHeight) = std::pair{pixelSize(menus.windows().front()->windowNumber())[0],
                                                                pixelSize(menus.windows().front()->windowNumber())[1]};
                driver->writeScreenshot(platform::paths::temporary() / ("pelko-scale-" + shots + "-menu.png"));
                menus.cancel();
                wait(0.1);
            }
        } else {
            ADD_FAILURE() << "no Clock tab";
        }
        leave();
        installed->settingsWindow.show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::notch));
        wait(0.3);
        const xcb_window_t settings = windowNamed("Pelko Settings");
        EXPECT_NE(settings, XCB_NONE);
        std::tie(s.settingsWidth, s.settingsHeight) = std::pair{pixelSize(settings)[0], pixelSize(settings)[1]};
        driver->writeScreenshot(platform::paths::temporary() / ("pelko-scale-" + shots + "-settings.png"));
        installed->settingsWindow.windowWillClose();
        wait(0.1);
        return s;
    }

    std::unique_ptr<platform::VirtualDisplay> display;
    std::unique_ptr<pelko::testing::SettingsDaemon> daemon;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<platform::X11Driver> driver;
    std::optional<Installed> installed;
    std::unique_ptr<NotchController> notch;
    pelko::testing::ScopedEnv noOverride{"PELKO_SCALE", nullptr};
};

void print(const char* what, const Sizes& s) {
    std::cout << what << ": open notch " << s.notch << " px wide, menu " << s.menuWidth << " × " << s.menuHeight
              << ", settings window " << s.settingsWidth << " × " << s.settingsHeight << "\n";
}

void expectScaled(const Sizes& at, const Sizes& unscaled, double scale) {
    print(scale == 2 ? "at 2" : "at 1.5", at);
    auto near = [&](int scaled, int one, const char* what) {
        EXPECT_NEAR(scaled, one * scale, 2) << what << " at " << scale << " (" << one << " unscaled)";
    };
    near(at.notch, unscaled.notch, "the open notch's width");
    near(at.menuWidth, unscaled.menuWidth, "the menu's width");
    near(at.menuHeight, unscaled.menuHeight, "the menu's height");
    near(at.settingsWidth, unscaled.settingsWidth, "the settings window's width");
    near(at.settingsHeight, unscaled.settingsHeight, "the settings window's height");
}

// On a screen whose width keeps the notch's own enlargement at 1 at every scale tried (1600
// pixels are 800 to 1600 points), each size is the unscaled one times the scale; the desktop's
// slider moves while the program runs.
TEST_F(ScaleLiveTest, TheNotchItsMenuAndTheSettingsFollowTheDesktopsScaleWhileRunning) {
    ASSERT_TRUE(start(1600, 1000, unscaled));
    ASSERT_EQ(scale(), 1);
    const Sizes one = measure("1");
    print("at 1", one);
    EXPECT_NEAR(one.notch, 410, 2) << "the media page";
    EXPECT_EQ(one.settingsWidth, int(kSettingsWidth));

    ASSERT_TRUE(change(doubled, 2));
    EXPECT_EQ(screen().width(), 800);
    expectScaled(measure("2"), one, 2);
    ASSERT_TRUE(change(oneAndAHalf, 1.5));
    expectScaled(measure("1.5"), one, 1.5);
    std::cout << "screenshots: " << (platform::paths::temporary() / "pelko-scale-*.png").string() << "\n";
}

// Read at start: on a 2880 × 1800 screen at twice the points, 1440 points wide, the media page's
// 410 points are 820 pixels; the welcome guide is its points in pixels too, and the settings
// window shows the picture of its views at 2. Back at 1 the screen is wide enough for the
// notch's own enlargement (1.3), as the daemon's change shows at once.
TEST_F(ScaleLiveTest, ALargeScreenAtTwoShowsTheMediaPageAt820Pixels) {
    ASSERT_TRUE(start(2880, 1800, doubled));
    ASSERT_EQ(scale(), 2);
    EXPECT_EQ(screen(), Rect(0, 0, 1440, 900));
    EXPECT_EQ(notch->panel().frame().width(), 760);
    openByHover();
    ASSERT_TRUE(notch->vm.isOpen.get());
    EXPECT_NEAR(notchWidth(), 820, 2);
    driver->writeScreenshot(platform::paths::temporary() / "pelko-scale-2880-notch.png");

    installWelcomeGuide(loop);
    installed->guide.show();
    wait(0.3);
    const xcb_window_t welcome = windowNamed("Welcome to Pelko");
    ASSERT_NE(welcome, XCB_NONE);
    EXPECT_EQ(pixelSize(welcome), (std::array<int, 2>{int(kWelcomeWidth * 2), int(kWelcomeHeight * 2)}));
    driver->writeScreenshot(platform::paths::temporary() / "pelko-scale-2880-welcome.png");
    installed->guide.releaseWindow();

    // The settings window is drawn at the scale, not stretched: its pixels are the picture of
    // its views at 2.
    leave();
    installed->settingsWindow.show(SettingsWindow::Place::of(SettingsWindow::Place::Kind::notch));
    wait(0.3);
    ui::OffscreenHost offscreen(2, {}, &loop);
    const ui::Bitmap picture =
        offscreen.render(SettingsView(installed->settingsWindow), {kSettingsWidth, kSettingsHeight});
    ASSERT_EQ(picture.width(), 1720);
    cairo_surface_t* shot = driver->screenshot();
    const uint8_t* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    const int left = (2880 - 1720) / 2, top = (1800 - 1280) / 2;
    long differing = 0;
    for (int y = 0; y < 1280; ++y)
        for (int x = 0; x < 1720; ++x) {
            uint32_t shown;
            std::memcpy(&shown, data + (top + y) * stride + (left + x) * 4, 4);
            const uint32_t drawn = picture.pixel(x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(int((shown >> shift) & 0xff) - int((drawn >> shift) & 0xff)) > 2) {
                    ++differing;
                    break;
                }
        }
    cairo_surface_destroy(shot);
    EXPECT_LT(differing, 1720 * 1280 / 1000) << "the window differs from its picture at 2";
    driver->writeScreenshot(platform::paths::temporary() / "pelko-scale-2880-settings.png");
    installed->settingsWindow.windowWillClose();
    wait(0.1);

    ASSERT_TRUE(change(unscaled, 1));
    openByHover();
    EXPECT_EQ(notch->panel().frame().width(), 760 * 1.3);
    EXPECT_NEAR(notchWidth(), 533, 2);
}

// The node of that identity's end, anywhere in the tree.
const ui::RenderNode* nodeEnding(const ui::RenderNode* node, const std::string& end) {
    if (!node) return nullptr;
    if (node->identity.ends_with(end)) return node;
    for (const auto& c : node->children)
        if (auto* found = nodeEnding(c.get(), end)) return found;
    return nullptr;
}

// A new user's guide as it shows on a common laptop's screen at 1 and a small one's at 2: on the
// welcome page and the gestures page, the live window's drawn desktop shows the demo notch whole
// (none of its black body reaches the desktop's sides or bottom) through each step of the demo.
TEST_F(ScaleLiveTest, TheGuidesDemoNotchIsWholeOnItsFirstTwoPages) {
    struct Case {
        int width, height;
        const std::string& config;
        double scale;
    };
    for (const Case& c : {Case{1920, 1080, unscaled, 1}, Case{3024, 1964, doubled, 2}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TearDown();
        ASSERT_TRUE(start(c.width, c.height, c.config));
        ASSERT_EQ(scale(), c.scale);
        installWelcomeGuide(loop);
        WelcomeGuide& guide = installed->guide;
        guide.show();
        wait(0.5);
        const xcb_window_t welcome = windowNamed("Welcome to Pelko");
        ASSERT_NE(welcome, XCB_NONE);
        auto* x = desktop->connection().raw();
        auto* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, welcome), nullptr);
        ASSERT_TRUE(geometry);
        const int left = geometry->x, top = geometry->y;
        free(geometry);
        // Where the drawn desktop lies in the window, from the guide's own views.
        ui::OffscreenHost layout(1, {}, &loop);
        layout.render(WelcomeView(guide, welcomeDemoModel(guide)), {kWelcomeWidth, kWelcomeHeight});
        const ui::RenderNode* stage = nodeEnding(layout.renderTree(), "#guide-desktop");
        ASSERT_TRUE(stage);
        const Rect r = stage->presented.frame;
        auto whole = [&](const std::string& what) {
            cairo_surface_t* shot = driver->screenshot();
            const uint8_t* data = cairo_image_surface_get_data(shot);
            const int stride = cairo_image_surface_get_stride(shot);
            auto black = [&](double px, double py) {
                uint32_t p;
                std::memcpy(&p, data + (top + int(py * c.scale)) * stride + (left + int(px * c.scale)) * 4, 4);
                return ((p >> 16) & 0xff) < 12 && ((p >> 8) & 0xff) < 12 && (p & 0xff) < 12;
            };
            int touching = 0;
            for (double py = r.minY() + 24; py < r.maxY() - 18; py += 0.5)
                touching += black(r.minX() + 2, py) + black(r.maxX() - 2.5, py);
            for (double px = r.minX() + 18; px < r.maxX() - 18; px += 0.5) touching += black(px, r.maxY() - 2.5);
            cairo_surface_destroy(shot);
            EXPECT_EQ(touching, 0) << what;
        };
        const std::string name = "pelko-guide-" + std::to_string(c.width) + "-";
        for (int step = 0; step < 4; ++step) {
            wait(WelcomeGuide::demoInterval);
            whole("the welcome page, step " + std::to_string(step));
            driver->writeScreenshot(platform::paths::temporary() / (name + "welcome-" + std::to_string(step) + ".png"));
        }
        guide.next();
        wait(0.6);
        for (size_t step = 0; step < guide.gestures().size(); ++step) {
            wait(WelcomeGuide::demoInterval);
            whole("the gestures page, step " + std::to_string(step));
            driver->writeScreenshot(platform::paths::temporary() / (name + "how-to-" + std::to_string(step) + ".png"));
        }
        guide.releaseWindow();
    }
    std::cout << "screenshots: " << (platform::paths::temporary() / "pelko-guide-*.png").string() << "\n";
}

}  // namespace
}  // namespace pelko
