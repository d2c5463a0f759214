// A window's frames: the root view is built anew only after a change the owner reported, the
// window's own input or a new size; an animation's frames and a timeline's entries lay out the
// view already built, and give the pixels that building it every frame gives.
#include "platform/ui/window_host.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/keys.h"
#include "platform/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko::ui {
namespace {

using testing::samePixels;

// What the window shows; none of it reports its changes by itself.
struct Model {
    double dot = 0;
    int clicks = 0, keys = 0;
    Date start;

    View body() {
        const Date s = start;
        return VStack(HorizontalAlignment::leading, 6,
                      {Button([this] { ++clicks; }, Text("Press").frame(80, 20)),
                       Button([this] { ++keys; }, Text("Key").frame(80, 20))
                           .keyboardShortcut(KeyboardShortcut{"", platform::Keysym::returnKey, 0}),
                       Text("clicks " + std::to_string(clicks) + " keys " + std::to_string(keys)),
                       Circle().fill(Color::orange).frame(12, 12).offset(dot, 0),
                       TimelineView(TimelineSchedule::periodic(0.5, s),
                                    [s](Date d) {
                                        return Text("tick " + std::to_string(int(std::floor((d - s) / 0.5 + 1e-9))))
                                            .font(Font::system(12).monospacedDigit());
                                    })})
            .padding(8)
            .frame(160, 150, Alignment::topLeading);
    }
};

struct WindowFixture : ::testing::Test {
    static constexpr Size size{160, 150};
    platform::ManualRunLoop loop{Date{1'797'336'000}};
    // The timeline's entries fall between two frames.
    Model model{.start = loop.now() + WindowHost::frameInterval / 2};
    platform::MemoryPanelWindow window{{0, 0, size.width, size.height}};
    std::unique_ptr<WindowHost> host;
    Bitmap shown{320, 300, 2};

    void SetUp() override {
        window.setBackingScale(2);
        window.setIgnoresMouseEvents(false);
        window.setAcceptsTyping(true);
        window.orderFront();
        window.makeKey();
        host = std::make_unique<WindowHost>(window, loop, [this] { return model.body(); });
        paint();
    }
    // The window's next paint, as the display server asks for it.
    void paint() {
        cairo_t* cr = cairo_create(shown.surface());
        cairo_scale(cr, 2, 2);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        window.paintInto(cr);
        cairo_destroy(cr);
    }
    void click(Point at) {
        platform::MouseEvent e;
        e.location = at;
        e.kind = platform::MouseEventKind::down;
        window.sendMouse(e);
        e.kind = platform::MouseEventKind::up;
        window.sendMouse(e);
    }
};

TEST_F(WindowFixture, AnAnimationAndATimelineDrawWithoutBuildingTheRootAndMatchARebuildEveryFrame) {
    // A second window draws only what changed into the pixels it kept; `rebuilt` builds the
    // root view every frame.
    platform::MemoryPanelWindow other{{0, 0, size.width, size.height}};
    other.setBackingScale(2);
    WindowHost damaged(other, loop, [this] { return model.body(); });
    OffscreenHost rebuilt(2, {}, &loop);
    Bitmap kept(320, 300, 2), expected(320, 300, 2);
    auto drawFrame = [&] {
        cairo_t* cr = cairo_create(kept.surface());
        cairo_scale(cr, 2, 2);
        damaged.drawChanges(cr, size, damaged.frames() == 0);
        cairo_destroy(cr);
        rebuilt.renderInto(expected, model.body(), size);
    };
    drawFrame();
    withAnimation(Animation::easeInOut(0.4), [&] { model.dot = 90; });
    host->setNeedsDisplay();
    damaged.setNeedsDisplay();
    // The animation's frames, then the timeline's entries at 0.5 s and 1 s.
    for (int frame = 0; frame < 70; ++frame) {
        if (frame < 24) {
            EXPECT_TRUE(window.needsDisplay()) << "frame " << frame;
        }
        if (window.needsDisplay()) paint();
        drawFrame();
        ASSERT_TRUE(samePixels(expected, shown)) << "frame " << frame;
        ASSERT_TRUE(samePixels(expected, kept)) << "frame " << frame;
        loop.advance(WindowHost::frameInterval);
    }
    EXPECT_FALSE(window.needsDisplay());  // the animation ended; the next entry is at 1.5 s
    EXPECT_EQ(host->builds(), 2);
    EXPECT_EQ(damaged.builds(), 2);
    EXPECT_GT(host->frames(), 25);  // each of the animation's frames, and the entries
}

TEST_F(WindowFixture, AReportedChangeAClickAndAKeyEachBuildTheRootAnew) {
    struct Case {
        const char* name;
        std::function<void(WindowFixture&)> act;
        int clicks, keys;
    };
    const Case cases[] = {
        {"model", [](WindowFixture& f) { f.model.clicks = 5, f.host->setNeedsDisplay(); }, 5, 0},
        {"click",
         [](WindowFixture& f) {
             f.click({48, 18});  // the middle of the button's title
         },
         6, 0},
        {"key",
         [](WindowFixture& f) {
             platform::KeyEvent key;
             key.keysym = platform::Keysym::returnKey;
             f.window.sendKey(key);
         },
         6, 1},
    };
    for (const Case& c : cases) {
        const int builds = host->builds();
        c.act(*this);
        ASSERT_TRUE(window.needsDisplay()) << c.name;
        paint();
        EXPECT_EQ(model.clicks, c.clicks) << c.name;
        EXPECT_EQ(model.keys, c.keys) << c.name;
        EXPECT_EQ(host->builds(), builds + 1) << c.name;
        OffscreenHost fresh(2, {}, &loop);
        EXPECT_TRUE(samePixels(shown, fresh.render(model.body(), size))) << c.name;
    }
}

}  // namespace
}  // namespace pelko::ui
