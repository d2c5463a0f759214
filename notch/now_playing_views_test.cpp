// The media page's widgets: their pictures, the progress row's time texts and seeking, and
// the pressed look of the transport buttons, driven through the host's events.
#include "notch/now_playing_views.h"

#include <gtest/gtest.h>

#include "platform/run_loop.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using platform::ManualRunLoop;
using ui::testing::matchesReference;

// Each host below is built on this environment, so the stored pictures and the pixel comparisons
// share one colour scheme and one default foreground.
EnvironmentValues notchEnvironment() {
    EnvironmentValues env;
    env.colorScheme = ColorScheme::dark;
    env.foreground = ui::Color::white;
    return env;
}

// A cover of two colours, wider than high (so a square frame crops it).
Bitmap cover() {
    // Three colours side by side without spacing fill a bitmap of 90 by 60 at scale 1. Being half
    // as wide again as it is high, it shows whether a square frame crops the picture or squeezes
    // it.
    return renderView(
        HStack(0, {View(ui::Color(0.9, 0.3, 0.2)), View(ui::Color(0.2, 0.3, 0.8)), View(ui::Color(0.95, 0.8, 0.2))}),
        {90, 60}, 1);
}

// A source with a track playing at 62.4 of 215 seconds, whose commands are recorded instead of
// carried out. The callbacks capture this object's address, so a copy would still record into the
// original. Hosts are given a pointer to the loop, so a test declares its Player before its host.
// The loop comes before the other members because the constructor reads its clock.
struct Player {
    ManualRunLoop loop{Date{1'797'336'000}};
    NowPlayingSource np;
    std::vector<std::string> sent;
    std::vector<double> seeks;
    Player() {
        np.title = "Harbour Lights";
        np.artist = "The Quiet Room";
        np.hasTrack = true;
        np.isPlaying = true;
        np.duration = 215;
        np.accent = ui::Color(0.95, 0.55, 0.3);
        np.artwork = cover();
        // Putting the start 62.4 seconds before the loop's present makes the position follow the
        // manual clock: 62.4 at first, 63.4 after advancing by one second. It is not held to the
        // duration, which lets a test run past the end of the track.
        const Date started = loop.now() - 62.4;
        np.position = [started](Date d) { return d - started; };
        np.togglePlayPause = [this] { sent.push_back("toggle"); };
        np.previousTrack = [this] { sent.push_back("previous"); };
        np.nextTrack = [this] { sent.push_back("next"); };
        np.activatePlayer = [this] { sent.push_back("activate"); };
        np.showAirPlayMenu = [this] { sent.push_back("airplay"); };
        // Fractions are stored as they arrive, without clamping, so a test can see what the row
        // really passes on.
        np.seekToFraction = [this](double f) { seeks.push_back(f); };
    }
};

// Five unequal levels with one at the full 1.0, so that a bar drawn in the wrong place or at the
// wrong height changes the picture.
const std::vector<double> kLevels{0.2, 0.7, 1.0, 0.45, 0.1};

TEST(NowPlayingViewsTest, TimeTexts) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The fractional cases pin down that seconds are cut, not rounded: 59.9 stays "0:59" and
    // 3599.9 does not tip over into an hour. From 3600 on, the hour appears and the minutes take
    // two digits, so 36061 seconds, which is ten hours, one minute and one second, reads
    // "10:01:01".
    for (const Case& c : {Case{0, "0:00"}, Case{59.9, "0:59"}, Case{3599, "59:59"}, Case{3599.9, "59:59"},
                          Case{3600, "1:00:00"}, Case{36000 + 61, "10:01:01"}})
        EXPECT_EQ(formatProgressTime(c.seconds), c.text) << c.seconds;
}

TEST(NowPlayingViewsTest, PictureOfThePage) {
    Player p;
    OffscreenHost host(2, notchEnvironment(), &p.loop);
    // The padding leaves the page 388 by 148 of the 420 by 170 points. The manual clock stands
    // still, so the progress row shows 62.4 of 215 seconds on every run.
    View page = NowPlayingView(p.np, kLevels).padding(EdgeInsets{8, 16, 14, 16}).frame(420, 170).background(View(ui::Color::black));
    EXPECT_TRUE(matchesReference(host.render(page, {420, 170}), "notch/testdata/now_playing_page.png"));
}

TEST(NowPlayingViewsTest, PictureOfThePageWithNothingPlayingAndAnAirPlayRoute) {
    Player p;
    p.np.hasTrack = false;
    p.np.isPlaying = false;
    p.np.duration = 0;
    p.np.artwork = {};
    p.np.position = [](Date) { return 0.0; };
    OffscreenHost host(2, notchEnvironment(), &p.loop);
    // Composed while the source has no track, no artwork and no duration. The lines after it
    // change the same source for the routed widgets, so the order matters.
    View idle = NowPlayingView(p.np, kLevels).padding(EdgeInsets{8, 16, 14, 16}).frame(420, 170);
    p.np.airPlaySymbol = "hifispeaker.fill";
    p.np.hasTrack = true;
    p.np.isPlaying = true;
    p.np.duration = 0;
    View routed = AudioIndicator(p.np, kLevels, 18).frame(40, 40);
    // The second row gathers the edge cases: the indicator with a route set, artwork from a null
    // bitmap, and the bars with every level at 0 and every level at 1.
    View v = VStack(0, {idle, HStack({routed, AirPlayButton(p.np), ArtworkView({}, 5).frame(30, 30), Equalizer({0, 0, 0, 0, 0}, ui::Color::white),
                                      Equalizer({1, 1, 1, 1, 1}, ui::Color::white)})})
                 .frame(420, 220)
                 .background(View(ui::Color::black));
    EXPECT_TRUE(matchesReference(host.render(v, {420, 220}), "notch/testdata/now_playing_idle.png"));
}

TEST(NowPlayingViewsTest, TheProgressRowRedrawsEveryHalfSecondAndClampsTheRemainingTime) {
    Player p;
    // With the position at 62.4, this leaves 0.6 seconds to play, so a single second of advance
    // goes past the end.
    p.np.duration = 63;
    OffscreenHost host(2, notchEnvironment(), &p.loop);
    host.render(ProgressRow(p.np).frame(300, 20), {300, 20});
    ASSERT_TRUE(host.nextDeadline());
    // The deadline is compared with the loop's uptime, not with its date. Half a second after the
    // first render is when the row wants to be drawn again.
    EXPECT_NEAR(*host.nextDeadline() - p.loop.uptime(), 0.5, 1e-6);
    // The position becomes 63.4 against a duration of 63, so the unclamped remainder would be -0.4
    // seconds.
    p.loop.advance(1.0);  // past the end: -0:00, never negative
    EXPECT_TRUE(matchesReference(host.render(ProgressRow(p.np).frame(300, 20).background(View(ui::Color::black)), {300, 20}),
                                 "notch/testdata/progress_row_end.png"));
}

TEST(NowPlayingViewsTest, ADragOnTheBarSeeksToTheFractionOfItsRelease) {
    Player p;
    OffscreenHost host(1, notchEnvironment(), &p.loop);
    host.render(ProgressRow(p.np).frame(300, 20), {300, 20});
    // The bar lies between the labels: find it from the hit chain under a point in the middle.
    auto chain = host.hitChain({150, 10});
    ASSERT_FALSE(chain.empty());
    const RenderNode* bar = nullptr;
    // The bar is recognised by its drag handler rather than by its identity. If several nodes in
    // the chain had one, the last would be taken.
    for (const auto& h : chain)
        if (h.node->interaction && h.node->interaction->drag) bar = h.node;
    ASSERT_TRUE(bar);
    // The later positions are worked out from this frame, so the test does not depend on how wide
    // the time labels are.
    const Rect r = bar->presented.frame;
    host.pointerDown({r.minX() + r.width() * 0.25, 10});
    host.pointerUp({r.minX() + r.width() * 0.25, 10});  // a plain click seeks too
    // The drag starts near the left end and passes the middle. Neither point may reach the seek
    // callback, so the count stays at the one seek of the click before it.
    host.pointerDown({r.minX() + 10, 10});
    host.pointerMoved({r.minX() + r.width() * 0.5, 12});
    EXPECT_EQ(p.seeks.size(), 1u) << "nothing happens while the pointer moves";
    host.pointerUp({r.maxX() + 30, 12});  // beyond the bar: the model clamps it
    ASSERT_EQ(p.seeks.size(), 2u);
    EXPECT_NEAR(p.seeks[0], 0.25, 1e-9);
    // The fraction passed on may exceed 1: for a bar 200 points wide, a release 30 points beyond
    // its end gives 230 / 200 = 1.15. Whoever handles the seek has to expect such values.
    EXPECT_NEAR(p.seeks[1], (r.width() + 30) / r.width(), 1e-9);
}

TEST(NowPlayingViewsTest, APressShrinksTheButtonWithAFaintDiscAndTheClickSendsTheCommand) {
    Player p;
    OffscreenHost host(2, notchEnvironment(), &p.loop);
    auto page = [&] {
        return NowPlayingView(p.np, kLevels).padding(EdgeInsets{8, 16, 14, 16}).frame(420, 170).background(View(ui::Color::black));
    };
    host.render(page(), {420, 170});
    // The play button is the middle one; press the centre of the page's control row.
    host.pointerDown({210, 140});
    ASSERT_FALSE(host.pressedButton().empty());
    // Half of the 0.12 second easing, so the scale has to lie strictly between its two ends. A
    // jump straight to 0.9 would fail here.
    p.loop.advance(0.06);
    host.tick();
    const RenderNode* scale = host.renderTree()->find(host.pressedButton() + "/anim/scale");
    ASSERT_TRUE(scale);
    EXPECT_GT(scale->presented.scale.width, 0.9);
    EXPECT_LT(scale->presented.scale.width, 1);
    // Now 0.16 seconds after the press, the easing has run out and the scale rests at exactly 0.9
    // while the pointer is still down. The node is looked up afresh after the snapshot instead of
    // using the earlier pointer.
    p.loop.advance(0.1);
    EXPECT_TRUE(matchesReference(host.snapshot(), "notch/testdata/now_playing_pressed.png"));
    EXPECT_DOUBLE_EQ(host.renderTree()->find(host.pressedButton() + "/anim/scale")->presented.scale.width, 0.9);
    host.pointerUp({210, 140});
    // Press and release together send one command; the time the button was held adds none.
    EXPECT_EQ(p.sent, std::vector<std::string>{"toggle"});
}

// With nothing playing, the skips are greyed and say why, and so is Play when there is no music
// player to start; a click on a greyed one sends nothing. Play with a player to start stays.
TEST(NowPlayingViewsTest, WithNothingPlayingTheSkipsAndPlayWithNothingToStartAreDisabledAndSayWhy) {
    const std::string play = "Play: nothing is playing, and there is no default music player to start";
    for (bool canPlay : {false, true}) {
        SCOPED_TRACE(canPlay ? "a player to start" : "no player to start");
        // A new Player for each round starts with an empty record, so a command from one round
        // cannot be counted in the other.
        Player p;
        p.np.hasTrack = false;
        p.np.isPlaying = false;
        p.np.canPlay = canPlay;
        OffscreenHost host(2, notchEnvironment(), &p.loop);
        host.render(NowPlayingView(p.np, kLevels).padding(EdgeInsets{8, 16, 14, 16}).frame(420, 170), {420, 170});
        std::vector<std::string> greyed;
        // Greyed buttons are found by the reason in their label. Each must offer no action to
        // assistive technology and must also ignore a click at its middle, as the two paths could
        // differ.
        for (const auto& e : host.accessibilityElements())
            if (e.label.find(": nothing is playing") != std::string::npos) {
                greyed.push_back(e.label);
                EXPECT_FALSE(e.action) << e.label;
                Point middle{e.frame.midX(), e.frame.midY()};
                host.pointerDown(middle);
                host.pointerUp(middle);
            }
        // The order is that of the accessibility elements: previous, play, next. Play joins the
        // list just when there is no player to start.
        std::vector<std::string> expected{"Previous track: nothing is playing"};
        if (!canPlay) expected.push_back(play);
        expected.push_back("Next track: nothing is playing");
        EXPECT_EQ(greyed, expected);
        EXPECT_TRUE(p.sent.empty());
        // This presses the middle button in both rounds. It sends "toggle" when a player can be
        // started; otherwise this is a second click on the greyed button, and the record stays
        // empty.
        host.pointerDown({210, 140});
        host.pointerUp({210, 140});
        EXPECT_EQ(p.sent, canPlay ? std::vector<std::string>{"toggle"} : std::vector<std::string>{});
    }
}

TEST(NowPlayingViewsTest, TheArtworkOpensThePlayerAndTheAirPlayButtonItsMenu) {
    Player p;
    OffscreenHost host(1, notchEnvironment(), &p.loop);
    // The size is what the padding leaves in the page pictures, so the page is laid out as there
    // but with its corner at the origin. That puts the point (20, 20) on the artwork.
    host.render(NowPlayingView(p.np, kLevels).frame(388, 148), {388, 148});
    host.pointerDown({20, 20});
    host.pointerUp({20, 20});
    // The AirPlay button is the last button drawn, at the trailing edge of the controls.
    const RenderNode* last = nullptr;
    // Visits a node before its children and the children in order, so the last button met is the
    // last one drawn. The lambda is held in a std::function because it calls itself by name.
    std::function<void(const RenderNode&)> walk = [&](const RenderNode& n) {
        if (n.interaction && n.interaction->isButton) last = &n;
        for (const auto& c : n.children) walk(*c);
    };
    walk(*host.renderTree());
    ASSERT_TRUE(last);
    const Point centre{last->presented.frame.midX(), last->presented.frame.midY()};
    // Makes sure the button found is the one at the trailing edge of the 388 points before it is
    // clicked.
    EXPECT_GT(centre.x, 350);
    host.pointerDown(centre);
    host.pointerUp(centre);
    EXPECT_EQ(p.sent, (std::vector<std::string>{"activate", "airplay"}));
}

// Searches depth first and returns the first node whose identity ends in the suffix, or null.
// Matching the end spares the tests the path above the node, which depends on what surrounds it.
// The length is checked first because the subtraction would wrap around for an identity shorter
// than the suffix.
const RenderNode* findSuffix(const RenderNode& n, const std::string& suffix) {
    if (n.identity.size() >= suffix.size() && n.identity.compare(n.identity.size() - suffix.size(), suffix.size(), suffix) == 0)
        return &n;
    for (const auto& c : n.children)
        if (auto f = findSuffix(*c, suffix)) return f;
    return nullptr;
}

TEST(NowPlayingViewsTest, ARouteReplacesTheBarsWithASpringyScaleAndFade) {
    Player p;
    OffscreenHost host(2, notchEnvironment(), &p.loop);
    host.render(AudioIndicator(p.np, kLevels, 18), {40, 40});
    p.np.airPlaySymbol = "hifispeaker.fill";  // no transaction: the indicator's own spring
    host.render(AudioIndicator(p.np, kLevels, 18), {40, 40});
    // Early in the spring both sides must be in the tree: the route still growing, and the bars
    // kept and marked as removing while they go out.
    p.loop.advance(0.1);
    host.tick();
    const RenderNode* route = findSuffix(*host.renderTree(), "/tr#route");
    const RenderNode* bars = findSuffix(*host.renderTree(), "/tr#bars");
    ASSERT_TRUE(route && bars);
    EXPECT_TRUE(bars->removing);
    EXPECT_GT(route->presented.scale.width, 0.01);
    EXPECT_LT(route->presented.scale.width, 1);
    // Long enough for the spring to settle, after which the bars' node is gone and the route
    // stands at exactly full size.
    p.loop.advance(2);
    host.tick();
    EXPECT_FALSE(findSuffix(*host.renderTree(), "/tr#bars"));
    EXPECT_DOUBLE_EQ(findSuffix(*host.renderTree(), "/tr#route")->presented.scale.width, 1);
}

// Five capsules in a row: how the bars were laid out and drawn before they became one shape.
View capsuleRow(const std::vector<double>& levels, ui::Color color) {
    Views bars;
    // A level of 0 gives a dot 3 points high, 0.5 gives 9.5 and 1 gives 16; levels outside the
    // range are clamped to these ends. The index as id lets a bar keep its identity from one
    // update to the next, so its height is animated.
    for (size_t i = 0; i < levels.size(); ++i)
        bars.push_back(Capsule().fill(color).frame(3, 3 + 13 * std::clamp(levels[i], 0.0, 1.0)).id(std::to_string(i)));
    // Five bars of 3 with four gaps of 2.5 make a row 25 points wide. The fixed height of 16 keeps
    // the row in place while its bars change.
    return HStack(VerticalAlignment::center, 2.5, bars)
        .frame({.height = 16})
        .animation(Animation::linear(0.05), levels);
}

long differingPixels(const Bitmap& a, const Bitmap& b) {
    // Counts pixels that are not exactly equal, with no tolerance. Both bitmaps must have the same
    // size, since the bounds come from the first one alone.
    long n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// At the scale of the screen under X (1) and of a laptop's (2).
class EqualizerAtScaleTest : public ::testing::TestWithParam<double> {};

TEST_P(EqualizerAtScaleTest, LooksAndMovesLikeFiveCapsulesInARow) {
    const double scale = GetParam();
    const ui::Color accent(0.95, 0.55, 0.3);
    // Each change moves every bar, some of them before the last change has run its course; the
    // last levels lie outside 0…1.
    const std::vector<std::vector<double>> levels{{0, 0, 0, 0, 0},
                                                  {0.33, 0.91, 0.05, 0.6, 0.77},
                                                  {1, 1, 1, 1, 1},
                                                  {0.2, 0.7, 0.95, 0.45, 0.1},
                                                  {-0.5, 1.5, 0.5, 0.123, 0.987}};
    for (double at : {0.0, 0.3, 0.75}) {  // the wings place the bars on fractions of a point
        ManualRunLoop loop{Date{1'797'336'000}};
        // Both hosts run on the same loop, so their animations are compared at the same instant.
        OffscreenHost shape(scale, notchEnvironment(), &loop), row(scale, notchEnvironment(), &loop);
        auto scene = [&](View bars) {
            return ZStack(Alignment::topLeading, {View(ui::Color::black), bars.offset(3 + at, 2 + at * 0.7)})
                .frame(40, 24);
        };
        for (int frame = 0; frame < 16; ++frame) {
            // The levels change every second frame, which is 0.0246 seconds and so about half of
            // the row's 0.05 second animation. From frame 8 on the last set stays, leaving time
            // for the movement to finish.
            const auto& l = levels[std::min(size_t(frame / 2), levels.size() - 1)];
            shape.update(scene(Equalizer(l, accent)), {40, 24});
            row.update(scene(capsuleRow(l, accent)), {40, 24});
            Bitmap a(int(40 * scale), int(24 * scale), scale), b(int(40 * scale), int(24 * scale), scale);
            shape.drawInto(a);
            row.drawInto(b);
            ASSERT_EQ(differingPixels(a, b), 0) << "at " << at << ", frame " << frame;
            loop.advance(0.0123);
        }
    }
}

TEST_P(EqualizerAtScaleTest, ChangesDrawnIntoTheKeptPictureAreTheWholeFramesAndShortBarsDamageAShortBand) {
    const double scale = GetParam();
    ManualRunLoop loop{Date{1'797'336'000}};
    OffscreenHost host(scale, notchEnvironment(), &loop);
    // The bars beside the round end of a thin stroked outline, as in the closed notch's wing.
    auto scene = [](const std::vector<double>& l) {
        return ZStack(Alignment::topLeading,
                      {View(ui::Color::black),
                       Capsule().stroke(ui::Color::white.opacity(0.14), 1).frame(60, 32).offset(2, 2),
                       Equalizer(l, ui::Color(0.95, 0.55, 0.3)).offset(30.3, 10.1)})
            .frame(70, 40);
    };
    // Both bitmaps outlive the loop on purpose: one is redrawn in full each frame, the other
    // receives just the changes. A region missed in any frame stays stale in the second and shows
    // up as a difference.
    Bitmap whole(int(70 * scale), int(40 * scale), scale), kept(int(70 * scale), int(40 * scale), scale);
    int still = 0;
    for (int frame = 0; frame < 70; ++frame) {
        // Tall and short bars, then short ones only, then none changing.
        std::vector<double> l(5);
        // The levels stop changing at frame 50. The animation then runs out within a few frames,
        // and the remaining ones up to 69 should draw nothing.
        const int step = std::min(frame, 50);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = step < 30 ? double((step * 7 + int(i) * 3) % 11) / 10 : double((step * 7 + int(i) * 3) % 4) / 10;
        host.update(scene(l), {70, 40});
        host.drawInto(whole);
        const auto drawn = host.drawChangesInto(kept);
        ASSERT_EQ(differingPixels(whole, kept), 0) << "frame " << frame;
        // 0.1 s after the last tall level, what is drawn is the band of bars of at most 0.3.
        if (frame >= 36) {
            // A bar at 0.3 is 3 + 3.9 = 6.9 points high. With the margin the limit is 10.9 points
            // at scale 1 and 9.9 at scale 2, well below the 16 of the full row, so damaging the
            // whole row would fail.
            for (const Rect& r : drawn) EXPECT_LE(r.height(), 3 + 13 * 0.3 + 2 + 2 / scale) << "frame " << frame;
        }
        if (frame > 0 && drawn.empty()) ++still;
        loop.advance(1.0 / 60);
    }
    // Guards against a host that redraws the bars although nothing changes, which the pixel
    // comparison alone would not notice.
    EXPECT_GT(still, 10);
}
INSTANTIATE_TEST_SUITE_P(Scales, EqualizerAtScaleTest, ::testing::Values(1.0, 2.0));

TEST(NowPlayingViewsTest, PlayTurnsToPauseWithTheReplaceEffectRatherThanACut) {
    Player p;
    OffscreenHost host(2, notchEnvironment(), &p.loop);
    host.render(ControlButton("play.fill", 30, [] {}), {48, 44});
    // The second render puts another symbol in the same place, which the host has to treat as a
    // change of one image and not as a new button.
    host.render(ControlButton("pause.fill", 30, [] {}), {48, 44});
    p.loop.advance(0.05);
    host.tick();
    // Shortly after the change both symbols are present, the old one fading out while the new one
    // fades in and grows. With a cut, the old image would already be missing.
    const RenderNode* play = findSuffix(*host.renderTree(), "/image=play.fill");
    const RenderNode* pause = findSuffix(*host.renderTree(), "/image=pause.fill");
    ASSERT_TRUE(play && pause);
    EXPECT_LT(play->presented.opacity, 1);
    EXPECT_GT(pause->presented.opacity, 0);
    EXPECT_LT(pause->presented.scale.width, 1);
}

}  // namespace
}  // namespace pelko
