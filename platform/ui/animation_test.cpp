// Animation sampled at fixed instants of virtual time: curves, springs and their retargeting,
// value-bound animations, transitions, timelines and the host's deadline.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko::ui {
namespace {

using platform::ManualRunLoop;

// A bar whose width is the model; the host samples it by identity.
struct BarScene {
    // The clock stands still between calls to advance(), so a sampled width depends only on the
    // seconds a test asks for. The host keeps a pointer to this loop, so the loop is declared
    // first: members are destroyed in reverse order and the host goes before it.
    ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host{1, {}, &loop};
    double width = 20;
    std::optional<Animation> bound;  // a value-bound animation on the bar, if any

    // The id lets the host recognise the bar from one frame to the next, and the Spacer takes up
    // the rest of the 300 points. When `bound` is set, the animation modifier puts one more node
    // around the bar, which changes the path that shown() has to look up.
    View body() const {
        View bar = View(Color::red).frame(width, 10).id("bar");
        if (bound) bar = bar.animation(*bound, width);
        return HStack(0, {bar, Spacer()}).frame(300, 10);
    }
    void frame() { host.render(body(), {300, 10}); }
    // Reads the presented width, the one drawn at this instant, and not the model's, which jumps
    // to its target at once. A missing node gives -1, a width no test expects, so a wrong path
    // fails the comparison instead of crashing.
    double shown() const {
        const RenderNode* n = host.renderTree()->find(bound ? "/0/anim#bar/shape" : "#bar/shape");
        return n ? n->presented.frame.width() : -1;
    }
    // Renders at the same instant as the change. That frame makes the host notice the new width
    // and start the animation, so the seconds given to the next at() count from here.
    void change(std::optional<Animation> a, double w) {
        withAnimation(a, [&] { width = w; });
        frame();
    }
    // Moves the clock before rendering. The steps add up: at(0.1) followed by at(0.02) samples
    // 0.12 s after the first change.
    void at(double seconds) {
        loop.advance(seconds);
        frame();
    }
};

TEST(AnimationTest, WithoutAnAnimationAChangeJumps) {
    BarScene s;
    s.frame();
    s.width = 120;
    s.frame();
    EXPECT_DOUBLE_EQ(s.shown(), 120);
    // With nothing in motion the host asks for no further frame, so an idle window costs no
    // drawing.
    EXPECT_FALSE(s.host.nextDeadline());
}

TEST(AnimationTest, EaseCurvesAtFixedInstants) {
    // `fraction` is the share of the way from 20 to 120 covered after `at` seconds, and
    // `tolerance` is in the same unit. Both are multiplied by 100 to become points.
    struct Case {
        Animation animation;
        double at, fraction, tolerance;
    };
    // Two rows worked through: the delayed linear curve at 1.0 s has run for 0.5 s of its 1 s, so
    // the bar is at 70; the timing curve with its handles on the diagonal is linear over 2 s, so
    // 1.5 s gives 0.75 and a width of 95. The last row has zero tolerance because a finished
    // animation must land on the target exactly.
    const Case cases[] = {
        {Animation::linear(1), 0.25, 0.25, 1e-6},
        {Animation::easeInOut(1), 0.5, 0.5, 1e-6},           // symmetric about its middle
        {Animation::easeInOut(1), 0.25, 0.12916, 1e-4},     // slow start
        {Animation::easeOut(0.4), 0.2, 0.68464, 1e-4},      // fast start
        {Animation::easeIn(1), 0.5, 0.31536, 1e-4},
        {Animation::linear(1).delay(0.5), 0.5, 0, 1e-9},     // nothing moves during the delay
        {Animation::linear(1).delay(0.5), 1.0, 0.5, 1e-6},
        {Animation::timingCurve(0, 0, 1, 1, 2), 1.5, 0.75, 1e-6},
        {Animation::linear(1), 1.5, 1, 0},                   // over: at the target
    };
    for (const auto& c : cases) {
        // A fresh scene for each case keeps one animation's leftover motion and elapsed time out
        // of the next.
        BarScene s;
        s.frame();
        s.change(c.animation, 120);
        EXPECT_DOUBLE_EQ(s.shown(), 20) << "starts from what is on screen";
        s.at(c.at);
        EXPECT_NEAR(s.shown(), 20 + 100 * c.fraction, 100 * c.tolerance) << "at " << c.at;
    }
}

TEST(AnimationTest, ASpringOvershootsByItsDamping) {
    // Damping 0.5, response 0.5 s: the first peak is at pi / wd and overshoots by exp(-zeta pi / sqrt(1 - zeta^2)).
    BarScene s;
    // The first frame records 20 as the width on screen. Without it the bar would first appear at
    // 120 and there would be no change to animate.
    s.frame();
    s.change(Animation::spring(0.5, 0.5), 120);
    // Here w0 is about 12.57 and wd about 10.88 radians per second, so the peak comes after about
    // 0.289 s. The overshoot is about 16.3% of the 100 points travelled, which puts the bar near
    // 136.3.
    const double w0 = 2 * M_PI / 0.5, wd = w0 * std::sqrt(1 - 0.25);
    s.at(M_PI / wd);
    EXPECT_NEAR(s.shown(), 120 + 100 * std::exp(-0.5 * M_PI / std::sqrt(0.75)), 0.01);
    // A spring only approaches its target mathematically, so exact equality here shows that the
    // host ends the motion and sets the target itself.
    s.at(3);
    EXPECT_DOUBLE_EQ(s.shown(), 120);
    EXPECT_FALSE(s.host.nextDeadline()) << "a settled spring asks for no more frames";
}

TEST(AnimationTest, ACriticallyDampedSpringFollowsItsClosedForm) {
    BarScene s;
    s.frame();
    s.change(Animation::spring(0.4, 1), 120);
    // With w0 about 15.7, w0 t is pi after 0.2 s. The remaining share is (1 + pi) e^(-pi), about
    // 0.179, so the bar stands near 102.1 and has not passed its target.
    const double w0 = 2 * M_PI / 0.4;
    s.at(0.2);
    // 0.2 s in: x = x0 (1 + w0 t) e^(-w0 t)
    EXPECT_NEAR(s.shown(), 120 - 100 * (1 + w0 * 0.2) * std::exp(-w0 * 0.2), 1e-6);
}

TEST(AnimationTest, ARetargetedSpringKeepsItsVelocity) {
    BarScene s;
    s.frame();
    // The target is 220, so after 0.1 s the bar is near 91.5 and moving outward at roughly 900
    // points per second. That speed is what the next change must not lose.
    s.change(Animation::spring(0.5, 1), 220);
    s.at(0.1);
    const double before = s.shown();
    EXPECT_GT(before, 20);
    // Mid-flight the target goes back to the start: the bar goes on from where it is, still
    // moving outward for a moment, then turns.
    s.change(Animation::spring(0.5, 1), 20);
    // The change itself must not move the bar: position carries over, and only the target differs.
    EXPECT_DOUBLE_EQ(s.shown(), before);
    // A spring restarted from rest would already be heading back to 20 here. Keeping its velocity
    // takes the bar to about 103.6 before it turns.
    s.at(0.02);
    EXPECT_GT(s.shown(), before);
    s.at(0.3);
    EXPECT_LT(s.shown(), before);
    s.at(3);
    EXPECT_DOUBLE_EQ(s.shown(), 20);
}

TEST(AnimationTest, AValueBoundAnimationTakesChangesOfItsValueOnly) {
    BarScene s;
    s.bound = Animation::linear(1);
    // The value the binding watches needs a first frame to be compared with; the next one, where
    // it goes from 20 to 120, starts the animation.
    s.frame();
    s.width = 120;  // no transaction: the binding animates it
    s.frame();
    s.at(0.5);
    EXPECT_NEAR(s.shown(), 70, 1e-9);
    // A binding without an animation overrides the transaction.
    BarScene t;
    // Setting `bound` gives the first frame the animation node, and makes shown() search the path
    // that holds it.
    t.bound = Animation::linear(1);
    t.frame();
    withAnimation(Animation::linear(1), [&] { t.width = 120; });
    // The scene is written out because body() leaves the modifier away when `bound` is empty,
    // whereas this test needs the modifier present with no animation in it. The watched value goes
    // from 20 to 120, so the binding does see a change.
    t.host.render(HStack(0, {View(Color::red).frame(120, 10).id("bar").animation(std::nullopt, 120.0), Spacer()}).frame(300, 10),
                  {300, 10});
    EXPECT_DOUBLE_EQ(t.shown(), 120);
}

TEST(AnimationTest, ColoursAndShapeParametersMove) {
    ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host(1, {}, &loop);
    auto scene = [](double radius, Color c) { return RoundedRectangle(radius).fill(c).frame(40, 40); };
    host.render(scene(0, Color(1, 0, 0)), {40, 40});
    // The closure is empty on purpose: the scene holds no model to change. The transaction waits
    // for the next render, which picks up whatever differs from the frame before.
    withAnimation(Animation::linear(1), [] {});
    host.render(scene(20, Color(0, 0, 1)), {40, 40});
    loop.advance(0.5);
    host.render(scene(20, Color(0, 0, 1)), {40, 40});
    const RenderNode* n = host.renderTree()->find("/shape");
    ASSERT_TRUE(n);
    // Halfway, the corner radius is between 0 and 20, and the paint between red and blue has half
    // of each component. Shape data and paint are thus interpolated number by number, as the width
    // is.
    EXPECT_NEAR(n->presented.shapeData.at(0), 10, 1e-9);
    EXPECT_NEAR(n->presented.paint.at(0), 0.5, 1e-9);
    EXPECT_NEAR(n->presented.paint.at(2), 0.5, 1e-9);
}

// ---- Transitions ------------------------------------------------------------------------------

struct TransitionCase {
    const char* name;
    Transition transition;
    bool inserting;
    // Expected values are midpoints between the transition's look and the view at rest. A scale of
    // 0.2 gives (0.2 + 1) / 2 = 0.6, and a move from the leading edge shifts the view by half of
    // its width of 40, hence -20.
    double opacity, scale, offsetX, offsetY;  // presented halfway through, linear over 1 s
    UnitPoint anchor = UnitPoint::center();
};

class TransitionAtHalfway : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(TransitionAtHalfway, SitsHalfwayBetweenItsLookAndItsOwn) {
    const TransitionCase& c = GetParam();
    ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host(1, {}, &loop);
    // The clear view comes first so that it holds the stack at 100 by 40 and keeps the tested view
    // at index 1 whether or not it is shown.
    auto scene = [&](bool shown) {
        return ZStack({View(Color::clear).frame(100, 40),
                       shown ? View(Color::blue).frame(40, 20).transition(c.transition) : EmptyView()});
    };
    // Starts from the opposite state, so the next render is the insertion or the removal under
    // test.
    host.render(scene(!c.inserting), {100, 40});
    withAnimation(Animation::linear(1), [] {});
    host.render(scene(c.inserting), {100, 40});
    loop.advance(0.5);
    host.render(scene(c.inserting), {100, 40});
    const RenderNode* n = host.renderTree()->find("/1/tr");
    ASSERT_TRUE(n) << "a removed view stays while it leaves";
    EXPECT_EQ(n->removing, !c.inserting);
    EXPECT_NEAR(n->presented.opacity, c.opacity, 1e-9);
    EXPECT_NEAR(n->presented.scale.width, c.scale, 1e-9);
    EXPECT_NEAR(n->presented.offset.x, c.offsetX, 1e-9);
    EXPECT_NEAR(n->presented.offset.y, c.offsetY, 1e-9);
    EXPECT_EQ(n->anchor, c.anchor);
    // The time is now 1.1 s, past the 1 s transition. The node is looked up again after rendering,
    // since a removed one has left the tree and the earlier pointer must not be used.
    loop.advance(0.6);
    host.render(scene(c.inserting), {100, 40});
    EXPECT_EQ(host.renderTree()->find("/1/tr") != nullptr, c.inserting) << "a removed view goes once its transition ends";
}

// An asymmetric transition uses its first part for coming and its second for going, so the same
// pair is expected to fade in but shrink out. The combined case applies both parts at once. The
// names become test name suffixes, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Transitions, TransitionAtHalfway,
    ::testing::Values(TransitionCase{"opacityIn", Transition::opacity(), true, 0.5, 1, 0, 0},
                    TransitionCase{"opacityOut", Transition::opacity(), false, 0.5, 1, 0, 0},
                    TransitionCase{"scaleFromLeading", Transition::scale(0, UnitPoint::leading()), true, 1, 0.5, 0, 0,
                                   UnitPoint::leading()},
                    TransitionCase{"scaleOutTrailing", Transition::scale(0.2, UnitPoint::trailing()), false, 1, 0.6, 0, 0,
                                   UnitPoint::trailing()},
                    TransitionCase{"moveFromLeading", Transition::move(TransitionEdge::leading), true, 1, 1, -20, 0},
                    TransitionCase{"moveToBottom", Transition::move(TransitionEdge::bottom), false, 1, 1, 0, 10},
                    TransitionCase{"offset", Transition::offset(8, -6), true, 1, 1, 4, -3},
                    TransitionCase{"asymmetricIn", Transition::asymmetric(Transition::opacity(), Transition::scale()), true,
                                   0.5, 1, 0, 0},
                    TransitionCase{"asymmetricOut", Transition::asymmetric(Transition::opacity(), Transition::scale()), false,
                                   1, 0.5, 0, 0},
                    TransitionCase{"combined", Transition::scale(0.2, UnitPoint::top()).combined(Transition::opacity()), true,
                                   0.5, 0.6, 0, 0, UnitPoint::top()}),
    [](const ::testing::TestParamInfo<TransitionCase>& info) { return std::string(info.param.name); });

TEST(TransitionTest, AChangeOfIdentityRemovesTheOldAndInsertsTheNew) {
    ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host(1, {}, &loop);
    auto scene = [](const std::string& page) {
        // The id follows the page, so a new page is another view and not the same one with new
        // text. Both are then in the tree together, told apart by their ids.
        return Text(page).id(page).transition(Transition::opacity()).frame(100, 30);
    };
    host.render(scene("one"), {100, 30});
    withAnimation(Animation::easeInOut(0.4), [] {});
    host.render(scene("two"), {100, 30});
    // Half of the 0.4 s, where the ease-in-out curve is at its middle and the two opacities meet
    // at 0.5.
    loop.advance(0.2);
    host.render(scene("two"), {100, 30});
    const RenderNode* gone = host.renderTree()->find("/tr#one");
    const RenderNode* come = host.renderTree()->find("/tr#two");
    ASSERT_TRUE(gone && come);
    EXPECT_TRUE(gone->removing);
    EXPECT_NEAR(gone->presented.opacity, 0.5, 1e-6);
    EXPECT_NEAR(come->presented.opacity, 0.5, 1e-6);
}

TEST(TransitionTest, WithoutAnAnimationViewsComeAndGoAtOnce) {
    OffscreenHost host(1);
    host.render(ZStack({View(Color::red).frame(10, 10).transition(Transition::opacity())}), {20, 20});
    // No transaction comes before this render, so the transition has nothing to time it and the
    // node leaves in the same frame.
    host.render(ZStack({EmptyView()}), {20, 20});
    EXPECT_EQ(host.renderTree()->children.size(), 0u);
}

TEST(TransitionTest, NumericTextRollsTheOldValueUpAndTheNewInFromBelow) {
    ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host(1, {}, &loop);
    auto scene = [](int n) { return Text(std::to_string(n)).contentTransition(ContentTransition::numericText()).frame(60, 20); };
    host.render(scene(41), {60, 20});
    withAnimation(Animation::linear(1), [] {});
    host.render(scene(42), {60, 20});
    loop.advance(0.5);
    host.render(scene(42), {60, 20});
    // Each text is a node of its own, keyed by its string, so 41 and 42 can be found side by side
    // while they cross. Negative y is upward.
    const RenderNode* old = host.renderTree()->find("/text=41");
    const RenderNode* now = host.renderTree()->find("/text=42");
    ASSERT_TRUE(old && now);
    EXPECT_LT(old->presented.offset.y, 0);
    EXPECT_GT(now->presented.offset.y, 0);
    EXPECT_NEAR(now->presented.opacity, 0.5, 1e-9);
}

TEST(TransitionTest, PictureHalfwayThroughAScaleAndFade) {
    ManualRunLoop loop{Date{1'797'336'000}};
    EnvironmentValues env;
    env.colorScheme = ColorScheme::dark;
    env.foreground = Color::white;
    OffscreenHost host(2, env, &loop);
    auto scene = [](bool second) {
        View card = Text(second ? "Second" : "First")
                        .font(Font::system(15, FontWeight::semibold))
                        .padding(10)
                        .background(Capsule().fill(second ? Color::orange : Color::blue))
                        .id(second ? "b" : "a");
        return ZStack({View(Color::level(0.12)),
                       card.transition(Transition::scale(0.4, UnitPoint::top()).combined(Transition::opacity()))})
            .frame(160, 60);
    };
    host.render(scene(false), {160, 60});
    withAnimation(Animation::linear(0.4), [] {});
    host.render(scene(true), {160, 60});
    loop.advance(0.2);
    // At 0.2 s of 0.4 s each card has a scale of 0.7, between 0.4 and 1, and half its opacity. The
    // different ids make the old card leave while the new one enters, so the reference shows them
    // overlapping.
    EXPECT_TRUE(testing::matchesReference(host.render(scene(true), {160, 60}), "platform/ui/testdata/transition_halfway.png"));
}

// ---- Timelines and the host's deadline ----------------------------------------------------------

TEST(TimelineTest, APeriodicTimelineWantsAFrameAtItsNextEntryOnly) {
    ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host(1, {}, &loop);
    std::vector<Date> dates;
    // The content closure records the date it gets, so the test can see which instant the timeline
    // passes on.
    auto scene = [&] {
        return TimelineView(TimelineSchedule::periodic(0.5), [&](Date d) {
            dates.push_back(d);
            return Text("tick");
        });
    };
    host.render(scene(), {40, 20});
    ASSERT_TRUE(host.nextDeadline());
    EXPECT_NEAR(*host.nextDeadline() - loop.uptime(), 0.5, 1e-9);
    loop.advance(0.2);
    host.render(scene(), {40, 20});
    // Rendering between entries does not start the period again: 0.2 s into a 0.5 s period leaves
    // 0.3 s.
    EXPECT_NEAR(*host.nextDeadline() - loop.uptime(), 0.3, 1e-6) << "entries count from the first frame";
    // The content gets the time of the frame, 0.2 s after the first, and not the date of the last
    // entry, which would give a difference of 0.
    EXPECT_NEAR(dates.back() - dates.front(), 0.2, 1e-6);
}

TEST(TimelineTest, NothingIsDueWhenNothingMoves) {
    OffscreenHost host(1);
    host.render(Text("still"), {40, 20});
    EXPECT_FALSE(host.nextDeadline());
    View beat = Text("beat");
    host.render(beat.symbolEffect(SymbolEffect::pulse()), {40, 20});
    EXPECT_TRUE(host.nextDeadline()) << "an effect that runs wants every frame";
}

TEST(LifecycleTest, OnAppearRunsOnceWhenTheViewComesOnScreen) {
    OffscreenHost host(1);
    int appeared = 0, gone = 0;
    auto scene = [&](bool shown) {
        return ZStack({shown ? Text("x").onAppear([&] { ++appeared; }).onDisappear([&] { ++gone; }) : EmptyView()});
    };
    host.render(scene(true), {20, 20});
    // A second frame with the same view in place must not count as another appearance.
    host.render(scene(true), {20, 20});
    EXPECT_EQ(appeared, 1);
    host.render(scene(false), {20, 20});
    EXPECT_EQ(gone, 1);
}

}  // namespace
}  // namespace pelko::ui
