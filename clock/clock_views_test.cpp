// The clock views driven through the host's pointer events: each press and drag must reach
// the clock's operations, and the views must ask for frames on their own periods.
#include <gtest/gtest.h>

#include <cmath>

#include "clock/clock_activity.h"
#include "clock/clock_test_support.h"
#include "clock/clock_view.h"
#include "platform/ui/offscreen_host.h"
#include "settings/settings_window.h"

namespace pelko {
namespace {

using namespace ui;
using clock_testing::ClockFixture;
using Tab = ClockState::Tab;
using State = ClockState::Stopwatch::State;

bool samePixels(const Bitmap& a, const Bitmap& b) {
    // Sizes are compared first, so that the loops below read both bitmaps within their bounds.
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

// The fixture is a base class, so its loop and store exist before makeClock uses them. Members are
// destroyed in reverse order: the host with its views goes before the tape and the clock they
// refer to.
class ClockViewsTest : public ::testing::Test, public ClockFixture {
protected:
    std::unique_ptr<ClockState> clock = makeClock();
    TapeModel tape{loop, nullptr};
    // The host takes its time from the manual loop, so animations and timelines move only when a
    // test advances it.
    OffscreenHost host{1, {}, &loop};

    void SetUp() override { tape.hapticsOn = [] { return false; }; }

    // The page as the open notch holds it: rebuilt from the clock at every layout.
    void show() {
        host.render(EnvironmentReader([this](const EnvironmentValues&) { return ClockView(*clock, tape, loop.now()); })
                        .frame(440, 150),
                    {440, 150});
    }

    // Returns a copy of the first element with the label. Its frame belongs to the layout of that
    // moment, so tests ask again after a relayout.
    std::optional<AccessibilityElement> element(const std::string& label) const {
        for (auto& e : host.accessibilityElements())
            if (e.label == label) return e;
        return std::nullopt;
    }

    // Presses on the ruler of the shown tape; where it pressed.
    Point grabTape() {
        // The pointer stays down on return, and the caller has to move and release it. A missing
        // element is reported with EXPECT, because gtest's ASSERT macros need a function that
        // returns void, and the press then lands on the origin.
        auto length = element("Length");
        EXPECT_TRUE(length);
        const Point from = length ? Point{length->frame.midX(), length->frame.minY() + 20} : Point{};
        host.pointerDown(from);
        return from;
    }

    // Clicks the middle of the element, then lays the page out again as the window host does.
    void press(const std::string& label) {
        // A missing element ends this helper and not the test that called it.
        auto e = element(label);
        ASSERT_TRUE(e) << label;
        const Point centre{e->frame.midX(), e->frame.midY()};
        host.pointerDown(centre);
        host.pointerUp(centre);
        // Without this the next press would look among the old labels: "Pause" can be found only
        // after the page has been built again from the started timer.
        host.relayout();
    }
};

TEST_F(ClockViewsTest, TheSwitcherSetsTheTabWithAFifthOfASecondEase) {
    show();
    ASSERT_TRUE(element("Timer"));
    EXPECT_TRUE(element("Timer")->traits.isSelected);
    EXPECT_FALSE(element("World")->traits.isSelected);
    press("World");
    EXPECT_EQ(clock->tab.get(), Tab::world);
    EXPECT_TRUE(element("World")->traits.isSelected);

    // The newly selected capsule fades in from clear along the ease.
    const RenderNode* moving = nullptr;
    // The last paint component is the opacity. The capsule just selected goes from 0 to 1, the one
    // left behind from 1 to 0, and the label's text starts at 0.7, so the condition picks out the
    // first of these.
    std::function<void(const RenderNode&)> walk = [&](const RenderNode& n) {
        for (const auto& t : n.tracks)
            if (t.channel == AttributeTrack::Channel::paint && !t.to.empty() && t.from.back() == 0 && t.to.back() == 1) moving = &n;
        for (const auto& c : n.children) walk(*c);
    };
    walk(*host.renderTree());
    ASSERT_TRUE(moving);
    EXPECT_EQ(moving->tracks.front().animation, Animation::easeInOut(0.2));
    // The identity is kept because the node is looked up afresh in the tree after each tick.
    const std::string id = moving->identity;
    // Half of the 0.2 seconds. An ease in and out is symmetrical, so half the time is also half
    // the way.
    loop.advance(0.1);
    host.tick();
    EXPECT_NEAR(host.renderTree()->find(id)->presented.paint.back(), 0.5, 0.02);  // half way at half time
    loop.advance(0.1);
    host.tick();
    EXPECT_DOUBLE_EQ(host.renderTree()->find(id)->presented.paint.back(), 1);

    press("World");  // the selected one again: nothing changes
    EXPECT_EQ(clock->tab.get(), Tab::world);
    // Each tab in this order differs from the one before, so every press has a change to make.
    for (auto [label, tab] : {std::pair{"Alarm", Tab::alarm}, {"Stopwatch", Tab::stopwatch}, {"Timer", Tab::timer}}) {
        press(label);
        EXPECT_EQ(clock->tab.get(), tab) << label;
    }
}

TEST_F(ClockViewsTest, TheTimerStartsFromTheTapePausesResumesAndCancels) {
    // Set before the page is shown, as the tape takes its length from the clock at that point.
    clock->chosenMinutes = 12;
    show();
    EXPECT_EQ(tape.minutes, 12) << "the tape takes the bound value when shown";
    press("Start");
    ASSERT_TRUE(clock->timerRunning());
    EXPECT_DOUBLE_EQ(clock->timer.get()->duration, 12 * 60);
    loop.advance(30);
    press("Pause");
    EXPECT_TRUE(clock->timerActive());
    EXPECT_FALSE(clock->timerRunning());
    // Asking for a time 100 seconds ahead still gives 690, which shows that a paused timer does
    // not count down.
    EXPECT_DOUBLE_EQ(clock->timerRemaining(loop.now() + 100), 12 * 60 - 30);
    press("Resume");
    EXPECT_TRUE(clock->timerRunning());
    press("Cancel");
    EXPECT_FALSE(clock->timerActive());
    EXPECT_TRUE(element("Start")) << "the tape comes back";
    // The fixture's handlers write to the log when a timer or an alarm goes off, so an empty log
    // means that neither was called.
    EXPECT_TRUE(log.empty()) << "cancelling never rings";
}

TEST_F(ClockViewsTest, ADragOnTheTapeSetsTheChosenMinutesAndTheReleaseGlidesOnASpring) {
    show();
    const Point from = grabTape();
    // Both moves are measured from the point of the press, so the drag is 30 points in all and not
    // 39.
    host.pointerMoved({from.x - 9, from.y});    // leftwards raises the length: 6
    host.pointerMoved({from.x - 30, from.y});   // 5 + 30/9 = 8.33
    // The position follows the pointer in fractions, while the clock gets the nearest whole
    // minute.
    EXPECT_EQ(clock->chosenMinutes.get(), 8);
    EXPECT_NEAR(tape.position.get(), 5 + 30.0 / 9, 1e-9);
    EXPECT_TRUE(host.scrollWheel({from, 0, 5})) << "a scroll over the tape is swallowed";
    EXPECT_NEAR(tape.position.get(), 5 + 30.0 / 9, 1e-9);
    host.pointerUp({from.x - 30, from.y});
    host.relayout();
    EXPECT_TRUE(tape.isSettling());
    loop.runUntilIdle();  // the settle runs on the next turn
    // The model is at its goal at once. The glide exists only in what the host presents, which is
    // why the rest of the test looks at the render tree.
    EXPECT_DOUBLE_EQ(tape.position.get(), 8);
    host.relayout();

    // The ruler's marks move back by a third of a minute along the spring.
    const RenderNode* tick = nullptr;
    // Any mark will do, since they move together. Asking for a spring leaves out offsets that move
    // in another way.
    std::function<void(const RenderNode&)> walk = [&](const RenderNode& n) {
        for (const auto& t : n.tracks)
            if (t.channel == AttributeTrack::Channel::offset && t.animation.kind() == Animation::Kind::spring) tick = &n;
        for (const auto& c : n.children) walk(*c);
    };
    walk(*host.renderTree());
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->tracks.front().animation, Animation::spring(0.3, 0.85, 0));
    const std::string id = tick->identity;
    const double target = tick->target.offset.x;
    loop.advance(0.05);
    host.tick();
    const double early = host.renderTree()->find(id)->presented.offset.x;
    // The way from 8.33 to 8 is a third of a minute, 3 points at nine points a minute. After 0.05
    // seconds the mark must have left its start and still be short of its target.
    EXPECT_GT(std::fabs(early - target), 0.3);
    EXPECT_LT(std::fabs(early - target), 3.0);
    loop.advance(2);
    host.tick();
    EXPECT_NEAR(host.renderTree()->find(id)->presented.offset.x, target, 0.01);

    press("Start");  // the tape's whole minutes, as bound
    ASSERT_TRUE(clock->timerRunning());
    EXPECT_DOUBLE_EQ(clock->timer.get()->duration, 8 * 60);
}

TEST_F(ClockViewsTest, TheLengthReadoutRollsToTheNewValue) {
    show();
    const Point from = grabTape();
    // 27 points are three minutes, so five becomes eight.
    host.pointerMoved({from.x - 27, from.y});  // 8 minutes
    host.relayout();
    // A text node's identity ends with its text, so the old and the new readout are separate nodes
    // and can be in the tree together. Returns null when there is none.
    auto text = [&](const std::string& shown) {
        const RenderNode* found = nullptr;
        std::function<void(const RenderNode&)> walk = [&](const RenderNode& n) {
            if (n.identity.ends_with("/text=" + shown)) found = &n;
            for (const auto& c : n.children) walk(*c);
        };
        walk(*host.renderTree());
        return found;
    };
    ASSERT_TRUE(text("8:00"));
    ASSERT_TRUE(text("5:00"));
    EXPECT_TRUE(text("5:00")->removing) << "the old value leaves as the new one comes";
    // Stops partway through the roll, where the new text is neither hidden nor fully drawn.
    loop.advance(0.1);
    host.tick();
    EXPECT_GT(text("8:00")->presented.opacity, 0);
    EXPECT_LT(text("8:00")->presented.opacity, 1);
    EXPECT_GT(text("8:00")->presented.offset.y, 0) << "counting up: the new value rises from below";
    loop.advance(1);
    host.tick();
    EXPECT_FALSE(text("5:00"));
    EXPECT_DOUBLE_EQ(text("8:00")->presented.opacity, 1);
    host.pointerUp({from.x - 27, from.y});
}

TEST_F(ClockViewsTest, AChosenLengthFromOutsideMovesTheTapeWithoutAReport) {
    int reports = 0;
    show();
    tape.onChange = [&](int) { ++reports; };
    // Beyond the tape's range on purpose: the tape stops at 1440, and must not write that back to
    // the clock.
    clock->chosenMinutes = 2000;
    host.relayout();
    EXPECT_EQ(tape.minutes, 1440);
    EXPECT_EQ(clock->chosenMinutes.get(), 2000) << "the bound value keeps the outside value";
    EXPECT_EQ(reports, 0);
}

TEST_F(ClockViewsTest, TheTapeReadsItsMinutesAndStepsByOneWithinItsBounds) {
    struct Case {
        int from;
        bool up;
        int to;
    };
    // A step each way from the middle of the range, and one against each end, where the value has
    // to stay.
    const Case cases[] = {{12, true, 13}, {12, false, 11}, {1440, true, 1440}, {1, false, 1}};
    for (const auto& c : cases) {
        clock->chosenMinutes = c.from;
        show();
        auto length = element("Length");
        // The steps are closures the element may lack, so they are checked before one is called.
        ASSERT_TRUE(length && length->increment && length->decrement);
        EXPECT_EQ(length->value, std::to_string(c.from) + " minutes");
        (c.up ? length->increment : length->decrement)();
        EXPECT_EQ(clock->chosenMinutes.get(), c.to) << c.from << (c.up ? " up" : " down");
        EXPECT_DOUBLE_EQ(tape.position.get(), c.to);
        host.relayout();
        EXPECT_EQ(element("Length")->value, std::to_string(c.to) + " minutes");
        // Lets the movement of this step run out before the next case starts.
        loop.advance(2);
    }
}

TEST_F(ClockViewsTest, TheAlarmSwitchTurnsItsAlarmOffAndOnAndTheButtonsOpenTheClockSettings) {
    clock->tab = Tab::alarm;
    show();
    // The settings window is shared by the whole process and other tests may have shown it, so the
    // count is compared with its value at the start.
    const int shows = SettingsWindow::shared().showCount();
    press("Add Alarm");
    EXPECT_EQ(SettingsWindow::shared().showCount(), shows + 1);
    EXPECT_EQ(SettingsWindow::shared().place.get(), SettingsWindow::Place::of(SettingsWindow::Place::Kind::clock));

    auto id = clock->addAlarm(7, 30, std::nullopt, 0, loop.now());
    host.relayout();
    // The label names what a press will do, so after this one the same switch is found as "Turn on
    // alarm".
    press("Turn off alarm");
    EXPECT_FALSE(clock->alarms.get().front().enabled);
    EXPECT_FALSE(clock->nextAlarm());
    press("Turn on alarm");
    EXPECT_TRUE(clock->alarms.get().front().enabled);
    EXPECT_EQ(clock->nextAlarm()->id, id);
    // One alarm is within the pane's limit of three, hence this label and not "All Alarms".
    press("Add or Edit");
    EXPECT_EQ(SettingsWindow::shared().showCount(), shows + 2);
}

TEST_F(ClockViewsTest, TheStopwatchStartsLapsStopsAndResetsAndResetIsOffWhileReset) {
    clock->tab = Tab::stopwatch;
    show();
    // A disabled button is still among the accessibility elements, so the helper finds it and the
    // press itself has to be ignored.
    press("Reset");  // disabled: nothing
    EXPECT_EQ(clock->stopwatch->state, State::reset);
    press("Start");
    EXPECT_EQ(clock->stopwatch->state, State::running);
    loop.advance(12.5);
    press("Lap");
    ASSERT_EQ(clock->stopwatch->laps.size(), 1u);
    EXPECT_DOUBLE_EQ(clock->stopwatch->laps.front(), 12.5);
    loop.advance(2);
    press("Stop");
    EXPECT_EQ(clock->stopwatch->state, State::stopped);
    // 12.5 + 2 seconds, and still the same when asked for a minute later, since a stopped watch
    // does not run on.
    EXPECT_DOUBLE_EQ(clock->stopwatchElapsed(loop.now() + 60), 14.5);
    press("Reset");
    EXPECT_EQ(clock->stopwatch->state, State::reset);
    EXPECT_TRUE(clock->stopwatch->laps.empty());
}

// Each view asks its host for a frame on its own period, counted from when it was built.
TEST_F(ClockViewsTest, TheTimesRedrawOnTheirOwnPeriods) {
    clock->startTimer(600, loop.now());
    // The stopwatch gets a clock of its own, because a running timer on the same clock would win
    // the badge.
    auto watch = makeClock();
    watch->startOrStopStopwatch(loop.now());
    struct Case {
        const char* name;
        std::function<View(Date)> make;
        double period;
    };
    const Case cases[] = {
        {"countdown", [&](Date at) { return TimerPane(*clock, tape, at); }, 0.25},
        {"stopwatch", [&](Date at) { return StopwatchPane(*watch, at); }, 0.05},
        {"badge", [&](Date at) { return RunningClockBadge(*clock, at); }, 0.5},
        {"timer wings", [&](Date at) { return ClockActivity{*clock, ClockActivity::Kind::timer, 185, 70}.body(at); }, 0.5},
        {"stopwatch wings", [&](Date at) { return ClockActivity{*watch, ClockActivity::Kind::stopwatch, 185, 70}.body(at); }, 0.1},
        // Noon: the world columns next roll over at the minute.
        {"world", [&](Date) { return WorldPane(*clock, 4); }, 60},
    };
    for (const auto& c : cases) {
        // A new host for each case, so that the deadline found belongs to this view alone.
        OffscreenHost h{1, {}, &loop};
        h.render(c.make(loop.now()).frame(440, 120), {440, 120});
        ASSERT_TRUE(h.nextDeadline()) << c.name;
        // Deadlines are on the loop's uptime scale and not on the wall clock. The loop is not
        // advanced between the build and the check, so the difference is one whole period.
        EXPECT_NEAR(*h.nextDeadline() - loop.uptime(), c.period, 1e-6) << c.name;
    }
}

TEST_F(ClockViewsTest, TheCountdownReadsTheClockAtEachTick) {
    clock->startTimer(90, loop.now());
    OffscreenHost h{1, {}, &loop};
    // The same view is rendered three times without a rebuild, so a change in the picture can come
    // only from the timeline reading the clock.
    const View pane = TimerPane(*clock, tape, loop.now()).frame(440, 120);
    Bitmap first = h.render(pane, {440, 120});
    // 89.75 seconds are left and still read as 1:30, so a part of a second counts as a whole one.
    // At 89 the text has to change.
    loop.advance(0.25);
    Bitmap same = h.render(pane, {440, 120});
    loop.advance(0.75);  // a second later: 1:29
    Bitmap later = h.render(pane, {440, 120});
    EXPECT_TRUE(samePixels(first, same)) << "1:30 still";
    EXPECT_FALSE(samePixels(first, later));
}

}  // namespace
}  // namespace pelko
