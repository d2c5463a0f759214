// The live-activity views (bubbles, simple activities, icons, rings) and the notch kit's
// motions sampled at fixed instants: the headphones entrance, the ring sweep, the level slide.
#include "notch/activity_views.h"

#include "notch/alert_card.h"

#include <gtest/gtest.h>

#include "notch/now_playing_views.h"
#include "notch/status_widgets.h"
#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using platform::ManualRunLoop;
using ui::testing::matchesReference;

// A host on a hand-driven clock, so animations stand at exact instants. The loop is declared
// before the host because the host is given its address.
struct Scene {
    ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host{2, dark(), &loop};
    static EnvironmentValues dark() {
        EnvironmentValues env;
        env.colorScheme = ColorScheme::dark;
        env.foreground = ui::Color::white;
        return env;
    }
    // Searches depth first, parent before children, and returns the first node whose identity ends
    // with the suffix, or null. Identities spell out the nesting of nodes, so reordering modifiers
    // in a view can break the suffixes used below. The std::function type lets the lambda call
    // itself.
    const RenderNode* find(const std::string& suffix) const {
        std::function<const RenderNode*(const RenderNode&)> walk = [&](const RenderNode& n) -> const RenderNode* {
            if (n.identity.size() >= suffix.size() &&
                n.identity.compare(n.identity.size() - suffix.size(), suffix.size(), suffix) == 0)
                return &n;
            for (const auto& c : n.children)
                if (auto f = walk(*c)) return f;
            return nullptr;
        };
        return walk(*host.renderTree());
    }
};

// State with values that are easy to check. The end lies 90 s after the scene's starting clock, so
// the timer ring stands at 90 / 300 = 0.3 and the focus ring at 900 / 1500 = 0.6. The call and the
// rain symbol stay unset, which exercises their defaults.
CompanionState companions() {
    CompanionState s;
    s.notchHeight = 38;
    s.artwork = renderView(HStack(0, {View(ui::Color(0.2, 0.6, 0.9)), View(ui::Color(0.9, 0.4, 0.6))}), {40, 40}, 1);
    const Date end = 1'797'336'000 + 90;
    s.timerLeft = [end](Date d) { return end - d; };
    s.timerDuration = 300;
    s.focusLeft = [end](Date d) { return (end - d) * 10; };
    s.focusLength = 1500;
    s.downloadFraction = 0.62;
    s.batteryPercent = 80;
    s.eventColor = ui::Color::indigo;
    s.agent = CompanionState::Agent{"sparkle", ui::Color::orange};
    return s;
}

TEST(ActivityViewsTest, BubblesOfEveryActivity) {
    Scene s;
    CompanionState state = companions();
    Views bubbles;
    // The call comes first without a bundle identifier and so draws an empty disc; song has no
    // case in the bubble's switch and does the same.
    for (auto kind : {NotchPresentation::music, NotchPresentation::timer, NotchPresentation::focus, NotchPresentation::stopwatch,
                      NotchPresentation::call, NotchPresentation::event, NotchPresentation::download, NotchPresentation::rain,
                      NotchPresentation::charging, NotchPresentation::awake, NotchPresentation::agent, NotchPresentation::song})
        bubbles.push_back(CompanionBubble(kind, state));
    state.callBundleID = "com.example.nothing";  // no such application: the orange microphone
    bubbles.push_back(CompanionBubble(NotchPresentation::call, state));
    // Thirteen bubbles of 32 points with twelve gaps of 6 and the padding take 504 by 48 points,
    // which fits the 510 by 48 picture.
    View v = HStack(6, bubbles).padding(8).background(View(ui::Color::level(0.32)));
    EXPECT_TRUE(matchesReference(s.host.render(v, {510, 48}), "notch/testdata/companion_bubbles.png"));
}

TEST(ActivityViewsTest, ABubbleOfA38PointNotchIs32PointsWithItsPartsToScale) {
    Scene s;
    s.host.render(CompanionBubble(NotchPresentation::download, companions()), {40, 40});
    EXPECT_DOUBLE_EQ(s.find("/clip")->presented.frame.width(), 32);
    // The artwork is framed 7 points inside the bubble: 38 - 6 - 7 = 25.
    s.host.render(CompanionBubble(NotchPresentation::music, companions()), {40, 40});
    EXPECT_DOUBLE_EQ(s.find("/image")->presented.frame.width(), 25);
}

TEST(ActivityViewsTest, TheTimerRingTicksEverySecond) {
    Scene s;
    s.host.render(CompanionBubble(NotchPresentation::timer, companions()), {40, 40});
    ASSERT_TRUE(s.host.nextDeadline());
    // Deadlines are on the loop's uptime scale, not its calendar date, so the difference is taken
    // from uptime.
    EXPECT_NEAR(*s.host.nextDeadline() - s.loop.uptime(), 1, 1e-6);
}

TEST(ActivityViewsTest, SimpleActivitiesRingsAndIcons) {
    Scene s;
    // Knows a single application, so the second icon below takes the fallback path.
    setAppIconLookup([](const std::string& id) -> std::optional<Bitmap> {
        if (id != "com.example.call") return std::nullopt;
        return renderView(RoundedRectangle(8).fill(ui::Color::green).overlay(SystemImage("video.fill").foregroundStyle(ui::Color::white)),
                          {32, 32}, 2);
    });
    auto closed = [](View content) {
        // The width is the notch's 200, two wings of 30 and 6 points of padding on either side:
        // 272.
        return ZStack({View(ui::Color::black), content.padding(Edges::horizontal(), 6)}).frame(272, 32);
    };
    // The values 0 and 1.3 lie outside the range the ring draws and show both ends of its clamp,
    // 0.02 and 1.
    View rings = HStack(8, {ProgressRing(0, ui::Color::blue, 2.5).frame(24, 24), ProgressRing(0.4, ui::Color::orange, 2.5).frame(24, 24),
                            ProgressRing(1.3, ui::Color::green, 2.5).frame(24, 24), AppIcon("com.example.call").frame(22, 22),
                            AppIcon("com.example.none").frame(22, 22)});
    View v = VStack(8, {closed(SimpleActivity("4:59", ui::Color::orange, 200, 30, SystemImage("timer"))),
                        closed(SimpleActivity("1,284 MB", ui::Color::blue, 200, 30, SystemImage("arrow.down"))), rings})
                 .padding(8)
                 .background(View(ui::Color::level(0.32)));
    EXPECT_TRUE(matchesReference(s.host.render(v, {290, 130}), "notch/testdata/simple_activities.png"));
    // The lookup is shared by the whole process, so it is emptied again for the tests that run
    // after this one.
    setAppIconLookup({});
}

TEST(ActivityViewsTest, ASimpleActivityValueCountsUp) {
    Scene s;
    auto scene = [](const std::string& v) { return SimpleActivity(v, ui::Color::orange, 200, 30, SystemImage("timer")); };
    s.host.render(scene("4:59"), {272, 32});
    // The body is empty because the change comes with the next render, which passes the new value;
    // half a second later the linear second is half over and both texts are still in the tree.
    withAnimation(Animation::linear(1), [] {});
    s.host.render(scene("4:58"), {272, 32});
    s.loop.advance(0.5);
    s.host.render(scene("4:58"), {272, 32});
    ASSERT_TRUE(s.find("/text=4:59") && s.find("/text=4:58"));
    EXPECT_LT(s.find("/text=4:59")->presented.offset.y, 0) << "the old value leaves upwards";
    EXPECT_GT(s.find("/text=4:58")->presented.offset.y, 0) << "the new one rises from below";
}

// ---- The notch kit's motions ----------------------------------------------------------------------

TEST(NotchKitMotionTest, TheHeadphonesPopInWithAnOvershootAfterTheirDelay) {
    Scene s;
    AppearFlag flag;
    HeadphonesState buds{"airpods", std::nullopt, 40, 12};
    // The flag and the state are captured by reference, so a second call rebuilds the same
    // activity with whatever the first one changed.
    auto frame = [&] { s.host.render(AirPodsActivity(buds, 200, 30, flag), {272, 32}); };
    frame();
    EXPECT_TRUE(flag.shown.get()) << "the activity flips its flag once on screen";
    frame();  // the rebuild after the flag's change
    const std::string symbol = "/anim/opacity";
    auto scale = [&] { return s.find("/anim/opacity/rotation/scale")->presented.scale.width; };
    auto rotation = [&] { return s.find("/anim/opacity/rotation")->presented.rotation; };
    EXPECT_DOUBLE_EQ(scale(), 0.2);
    s.loop.advance(0.1);
    s.host.tick();
    EXPECT_DOUBLE_EQ(scale(), 0.2) << "nothing moves during the 0.1 s delay";
    EXPECT_DOUBLE_EQ(rotation(), -35);
    double peak = 0;
    // Steps through one second frame by frame and keeps the largest scale, since the overshoot is
    // a passing peak that a single sample could miss.
    for (int i = 0; i < 60; ++i) {
        s.loop.advance(1.0 / 60);
        s.host.tick();
        peak = std::max(peak, scale());
    }
    EXPECT_GT(peak, 1.05) << "the spring of damping 0.55 overshoots";
    s.loop.advance(3);
    s.host.tick();
    EXPECT_DOUBLE_EQ(scale(), 1);
    EXPECT_DOUBLE_EQ(rotation(), 0);
    EXPECT_DOUBLE_EQ(s.find(symbol)->presented.opacity, 1);
}

TEST(NotchKitMotionTest, TheBatteryRingSweepsInAfterAQuarterSecond) {
    Scene s;
    auto arc = [&] { return s.find("/1/anim/rotation/shape")->presented.shapeData.back(); };
    // Rendering unfilled first makes the second render a change, which is what starts the sweep;
    // the last number of the shape's data is read as the arc's end.
    s.host.render(BatteryRing(64, false), {20, 20});
    s.host.render(BatteryRing(64, true), {20, 20});
    s.loop.advance(0.25);
    s.host.tick();
    EXPECT_DOUBLE_EQ(arc(), 0);
    s.loop.advance(0.45);  // halfway through the 0.9 s ease-out: well past half the arc
    s.host.tick();
    EXPECT_GT(arc(), 0.32);
    EXPECT_LT(arc(), 0.64);
    // The clock now stands at 0.25 + 0.45 + 0.5 = 1.2 s, past the delay and the sweep together,
    // 1.15 s, so the arc must equal 64 / 100 exactly.
    s.loop.advance(0.5);
    s.host.tick();
    EXPECT_DOUBLE_EQ(arc(), 0.64);
    // Created filled: the arc shows at once.
    Scene t;
    t.host.render(BatteryRing(64, true), {20, 20});
    EXPECT_DOUBLE_EQ(t.find("/1/anim/rotation/shape")->presented.shapeData.back(), 0.64);
}

TEST(NotchKitMotionTest, TheLevelBarSlidesOverAnEasedSixthOfASecond) {
    Scene s;
    // The bar is 100 points wide, so its width in points reads as a percentage: it goes from 30 to
    // 60, and 45 would be the linear midpoint.
    auto level = [&] { return s.find("/anim/geo/1/shape")->presented.frame.width(); };
    s.host.render(LevelBar(0.3, ui::Color::white), {100, 6});
    EXPECT_DOUBLE_EQ(level(), 30);
    s.host.render(LevelBar(0.6, ui::Color::white), {100, 6});
    s.loop.advance(0.075);
    s.host.tick();
    EXPECT_GT(level(), 45) << "ease-out: more than half the way at half the time";
    EXPECT_LT(level(), 60);
    s.loop.advance(0.1);
    s.host.tick();
    EXPECT_DOUBLE_EQ(level(), 60);
}

TEST(NotchKitMotionTest, ARingingAlertPulsesItsSymbolAndItsButtonsRunTheirActions) {
    Scene s;
    int stopped = 0;
    NotchAlert alert;
    alert.symbol = "timer";
    alert.tint = colors::orange;
    alert.title = "Timer done";
    alert.ringing = true;
    // The action counts through a reference, so a press that ran it twice would fail the check as
    // surely as one that did nothing.
    alert.actions = {NotchAlert::Action{Uuid::make(), "Stop", true, [&] { ++stopped; }}};
    s.host.render(AlertCard(alert, 32).frame(420, 90), {420, 90});
    ASSERT_TRUE(s.host.nextDeadline()) << "a pulse wants every frame";
    const double first = s.find("/effect")->presented.opacity;
    s.loop.advance(0.5);
    s.host.tick();
    EXPECT_LT(s.find("/effect")->presented.opacity, first);
    const RenderNode* button = s.find("/button");
    ASSERT_TRUE(button);
    // Looked up after the tick, so the press lands where the button is currently presented.
    Point centre{button->presented.frame.midX(), button->presented.frame.midY()};
    s.host.pointerDown(centre);
    s.host.pointerUp(centre);
    EXPECT_EQ(stopped, 1);
    alert.ringing = false;
    // Rendering into the same host updates the running card; a fresh host would not show that a
    // pulse already under way ends.
    s.host.render(AlertCard(alert, 32).frame(420, 90), {420, 90});
    EXPECT_FALSE(s.host.nextDeadline()) << "the pulse stops with the ringing";
}

}  // namespace
}  // namespace pelko
