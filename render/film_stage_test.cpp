/*
 * Runs scene steps directly on a demo view model and a stage, and compares the resulting state,
 * change records and step times with expected values. `play` acts out a scene up to a chosen time
 * without waiting, and `times` lists when its steps are due. The fixture's manual run loop serves
 * as the main one and must be in place before a stage gets pointer or click changes, which read
 * its uptime.
 */
#include "render/film_stage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/run_loop.h"
#include "render/demo_model.h"

namespace pelko {
namespace {

using P = NotchViewModel::Presentation;

struct FilmStageTest : ::testing::Test {
    platform::ManualRunLoop loop;
    // Registered before a test body can build a stage, and cleared again in the destructor because
    // `loop` dies with the fixture.
    FilmStageTest() { platform::RunLoop::setMain(&loop); }
    ~FilmStageTest() override { platform::RunLoop::setMain(nullptr); }

    // Runs the scene's steps in time order (equal times as listed) up to `until`.
    static void play(const Scene& scene, NotchViewModel& vm, FilmStage& stage, double until) {
        auto steps = scene.steps;
        std::stable_sort(steps.begin(), steps.end(),
                         [](const FilmStep& a, const FilmStep& b) { return a.first < b.first; });
        // `until` is inclusive, and each play starts from the first step again: playing to 0 and
        // then to 1 runs the steps at 0 twice.
        for (auto& [at, action] : steps)
            if (at <= until) action(vm, stage);
    }
    static std::vector<double> times(const Scene& scene) {
        std::vector<double> t;
        for (auto& s : scene.steps) t.push_back(s.first);
        std::sort(t.begin(), t.end());
        return t;
    }
};

TEST_F(FilmStageTest, ABeginStepClearsWhatTheSceneBeforeLeftButThePointer) {
    auto vm = makeDemoModel(P::closed);
    FilmStage stage;
    // These values differ from what the begin step sets, so a missed reset shows up below. The
    // pointer and the click count are set too, to prove that they survive.
    stage.keys = std::vector<std::string>{"\u2318", "Space"};
    stage.tag = "Before";
    stage.searchTop = 215.0;
    stage.lock = true;
    stage.card = FilmStage::Card::price;
    stage.cardLines = 2;
    stage.cursor = Point{487, 72};
    stage.clicks = 1;
    vm->alert = NotchAlert{};

    Scenes::begin("*Music.*", "A note", 1.22, [](NotchViewModel& vm, FilmStage&) {
        Scenes::force(vm, P::music);
    }).second(*vm, stage);
    EXPECT_EQ(stage.caption.get(), "*Music.*");
    EXPECT_EQ(stage.note.get(), "A note");
    EXPECT_TRUE(stage.keys->empty());
    EXPECT_EQ(stage.tag.get(), "");
    EXPECT_EQ(stage.searchTop.get(), std::nullopt);
    EXPECT_FALSE(stage.lock.get());
    EXPECT_EQ(stage.card.get(), FilmStage::Card::none);
    EXPECT_EQ(stage.cardLines.get(), 0);
    EXPECT_EQ(stage.zoom.get(), 1.22);
    EXPECT_FALSE(vm->alert.get());
    EXPECT_EQ(vm->forcedPresentation, P::music);
    EXPECT_EQ(stage.cursor.get(), (Point{487, 72}));
    EXPECT_EQ(stage.clicks.get(), 1);

    // Each change remembers its own animation; a change to the same value is none.
    EXPECT_EQ(stage.lastChange(stage.caption).animation, Look::titleSpring());
    EXPECT_EQ(stage.lastChange(stage.lock).animation, ui::Animation::easeInOut(0.4));
    EXPECT_EQ(stage.lastChange(stage.zoom).animation, Look::camera());
    EXPECT_EQ(stage.lastChange(stage.cursor).animation, std::nullopt);
    const auto before = stage.lastChange(stage.caption).serial;
    // The text is the same, so even under another animation no change is recorded and the serial
    // stays.
    stage.animate(Look::camera(), [&] { stage.caption = "*Music.*"; });
    EXPECT_EQ(stage.lastChange(stage.caption).serial, before);
}

TEST_F(FilmStageTest, HoverOpenBringsThePointerBackAtItsRestingPlaceOnlyWhenItWasGone) {
    auto vm = makeDemoModel(P::closed);
    FilmStage stage;
    auto scene = Scenes::nowPlaying(2.8, "And *your music,* of course.", "");
    // Playing to 0 runs just the steps due at once. They both place the pointer and send it on, so
    // its value is already the end of the glide.
    play(scene, *vm, stage, 0);
    // Put at (585, 250) without moving, then gliding to the notch from there.
    EXPECT_EQ(stage.pointerAppearance().placedAt, (Point{585, 250}));
    EXPECT_EQ(stage.cursor.get(), (Point{400, 13}));
    EXPECT_EQ(stage.lastChange(stage.cursor).animation, ui::Animation::timingCurve(0.3, 0, 0.2, 1, 0.7));
    const auto appearance = stage.pointerAppearance().serial;
    play(scene, *vm, stage, 1);
    EXPECT_EQ(vm->forcedPresentation, P::open);
    EXPECT_EQ(vm->page.get(), NotchViewModel::Page::media);

    stage.cursor = Point{300, 300};  // left on screen: the next hover starts from there
    const auto put = stage.pointerAppearance().serial;
    EXPECT_EQ(put, appearance + 1);
    // Assigned inside `animate` while on screen, the pointer keeps its appearance, unlike the bare
    // assignment above, which raised the serial by one.
    Scenes::move(stage, Point{310, 300}, 0.5);
    play(Scenes::world(3.8, "A *world clock* in the notch.", ""), *vm, stage, 1);
    EXPECT_EQ(stage.pointerAppearance().serial, put) << "it glides on from where it was";
    EXPECT_EQ(vm->clock.tab.get(), ClockState::Tab::world);
    EXPECT_EQ(vm->page.get(), NotchViewModel::Page::clock);
}

TEST_F(FilmStageTest, ScenesRunTheirStepsAtThePartsTimes) {
    struct Case {
        Scene scene;
        std::vector<double> times;
    };
    // Times are floating-point, hence the tolerance; comparing sizes first catches a missing step
    // and keeps the index in range.
    auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
        if (got.size() != want.size()) return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs(got[i] - want[i]) > 1e-9) return false;
        return true;
    };
    // Two lengths of one scene show which times scale and which follow at a fixed delay. For
    // `timer`, 2.016 and 2.4 are both 0.48 of the length (4.2 and 5.0), and the last step comes
    // 0.35 seconds after each.
    const std::vector<Case> cases{
        {Scenes::empty(2.6, "", ""), {0, 0.78, 2.08}},
        {Scenes::empty(4.0, "", ""), {0, 1.2, 2.5}},
        {Scenes::timer(4.2, "", ""), {0, 0.6, 2.016, 2.366}},
        {Scenes::timer(5.0, "", ""), {0, 0.6, 2.4, 2.75}},
        {Scenes::spotlight(5.2, "", "", true), {0, 0.7, 0.86, 2.392, 2.808, 2.968}},
        {Scenes::spotlight(6.4, "", "", true), {0, 0.7, 0.86, 2.944, 3.456, 3.616}},
        {Scenes::volume(1.9, "", ""), {0, 0.43, 0.56, 0.69, 0.82, 0.95, 1.08}},
        {Scenes::meeting(4.6, "", ""), {0, 0.45, 1.656, 2.656, 2.906}},
        {Scenes::card(5.0, FilmStage::Card::price), {0, 0.35, 1.35}},
        {Scenes::card(3.8, FilmStage::Card::end), {0}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(near(times(c.scene), c.times)) << ::testing::PrintToString(times(c.scene));
        for (double t : c.times) EXPECT_LT(t, c.scene.length);
    }
    EXPECT_EQ(Scenes::battery(5.6, "", "").steps.size(), 13u);
}

TEST_F(FilmStageTest, BatteryDimsAsADemoSoItsOwnPollingCannotUndoIt) {
    auto vm = makeDemoModel(P::closed);
    // Switched off first, so that the check for true further down proves the scene itself turned
    // it on.
    vm->brightness.isDemo = false;
    FilmStage stage;
    auto scene = Scenes::battery(6.0, "", "");
    play(scene, *vm, stage, 0.45);
    ASSERT_TRUE(vm->alert.get());
    EXPECT_EQ(vm->alert.get()->title, "Screen at 90%");
    EXPECT_EQ(vm->forcedPresentation, P::alert);
    // For a length of 6 this is 2.16 + 1.25 = 3.41 seconds: past the click, with the alert gone
    // and the brightness presentation forced.
    play(scene, *vm, stage, 0.36 * 6 + 1.25);
    EXPECT_EQ(stage.clicks.get(), 1);
    EXPECT_FALSE(vm->alert.get());
    EXPECT_TRUE(vm->brightness.isDemo);
    EXPECT_FALSE(vm->brightness.timer.isActive());
    EXPECT_EQ(vm->forcedPresentation, P::brightness);
    EXPECT_EQ(stage.zoom.get(), 1.22);
    play(scene, *vm, stage, 6);
    EXPECT_FLOAT_EQ(vm->brightness.level.get(), 0.5f);
}

TEST_F(FilmStageTest, ACardLeavesTheAlertAndTheZoomAndTheNextBeginResetsBoth) {
    auto vm = makeDemoModel(P::closed);
    FilmStage stage;
    // Leaves an alert up for the card to keep; the zoom is set by hand for the same purpose.
    play(Scenes::charged(1.9, "*Battery.*", ""), *vm, stage, 0);
    stage.zoom = 1.22;
    play(Scenes::card(5.0, FilmStage::Card::price), *vm, stage, 5);
    EXPECT_TRUE(vm->alert.get());
    EXPECT_EQ(stage.zoom.get(), 1.22);
    EXPECT_EQ(stage.card.get(), FilmStage::Card::price);
    EXPECT_EQ(stage.cardLines.get(), 2);
    EXPECT_EQ(stage.caption.get(), "");
    EXPECT_EQ(vm->forcedPresentation, P::closed);
    // Playing to 0 is enough, since the begin step does the resetting.
    play(Scenes::lockScreen(4.0, "Still there on the *Lock Screen.*", ""), *vm, stage, 0);
    EXPECT_FALSE(vm->alert.get());
    EXPECT_EQ(stage.zoom.get(), 1.0);
    EXPECT_EQ(stage.card.get(), FilmStage::Card::none);
}

}  // namespace
}  // namespace pelko
