// Pictures of the clock's views in the notch's dark scheme, from a clock with fixed content.
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "clock/clock_activity.h"
#include "clock/clock_view.h"
#include "clock/clock_test_support.h"
#include "clock/time_tape.h"
#include "notch/notch_shape.h"
#include "platform/ui/offscreen_host.h"
#include "platform/ui/testing/picture_test.h"

namespace pelko {
namespace {

using namespace ui;
using clock_testing::ClockFixture;
using ui::testing::matchesReference;
using ui::testing::sizeFor;

// Drawn at the time of the clock's loop, as the timelines read it.
Bitmap draw(const View& v, Size size, const Clock& clock) {
    // The frame grows by 16 points each way for the 8 points of padding on each side: a view of
    // 325 × 146 is rendered at 341 × 162.
    EnvironmentValues env;
    env.colorScheme = ColorScheme::dark;
    env.foreground = ui::Color::white;
    OffscreenHost host(2, env, &clock);
    return host.render(v.padding(8).background(View(ui::Color::level(0.32))), {size.width + 16, size.height + 16});
}

// A closed notch of 185 × 32 with wings of 70, as the host lays the activity out.
View closedNotch(View activity) {
    // The width is 70 + 185 + 70 = 325. The clip comes last, so the activity is cut to the notch's
    // outline together with the black behind it.
    return ZStack(Alignment::top, {View(ui::Color::black), activity}).frame(325, 32).clipShape(NotchShape(6, 12));
}

// Each test gets a new object of this class, and with it a loop at noon and an empty store of its
// own.
class ClockViewPictures : public ::testing::Test, public ClockFixture {};

TEST_F(ClockViewPictures, TimerAndStopwatchInTheWings) {
    auto clock = makeClock();
    Date now = loop.now();
    // Starting in the past puts the timer mid-run without moving the loop: 300 - 42.5 leaves 257.5
    // seconds at the time of drawing. The stopwatch below has run for 83.4 seconds in the same
    // way.
    clock->startTimer(300, now - 42.5);
    clock->startOrStopStopwatch(now - 83.4);
    View rows = VStack(6, {
        closedNotch(ClockActivity{*clock, ClockActivity::Kind::timer, 185, 70}.body(now)),
        closedNotch(ClockActivity{*clock, ClockActivity::Kind::stopwatch, 185, 70}.body(now)),
    });
    auto paused = makeClock();
    paused->startTimer(90, now);
    // Pausing after 12 of 90 seconds leaves 78. A paused timer does not count on, so it does not
    // matter that this moment is later than the loop's time.
    paused->pauseTimer(now + 12);
    auto none = makeClock();
    none->showDemo(std::nullopt, std::nullopt, {}, {});
    View more = VStack(6, {
        closedNotch(ClockActivity{*paused, ClockActivity::Kind::timer, 185, 70}.body(now)),   // dimmed
        closedNotch(ClockActivity{*none, ClockActivity::Kind::timer, 185, 70}.body(now)),     // 0:00, dimmed
    });
    // Four notches of 32 with three gaps of 6 make the height of 146. The clocks must still exist
    // here, because the timelines read them during the drawing.
    EXPECT_TRUE(matchesReference(draw(VStack(6, {rows, more}), {325, 146}, loop), "clock/testdata/clock_activity.png"));
}

TEST_F(ClockViewPictures, RunningClockBadge) {
    auto clock = makeClock();
    Date now = loop.now();
    clock->startOrStopStopwatch(now - 65);
    View stopwatch = RunningClockBadge(*clock, now).frame(160, 20);
    auto both = makeClock();
    both->startOrStopStopwatch(now - 65);
    // 3725 seconds, an hour, two minutes and five seconds, so this badge has to fit a longer text
    // than the stopwatch's 65 seconds.
    both->startTimer(3600 + 125, now);  // the timer wins over the stopwatch
    View timer = RunningClockBadge(*both, now).frame(160, 20);
    EXPECT_TRUE(matchesReference(draw(VStack(4, {stopwatch, timer}).background(View(ui::Color::black)), {160, 44}, loop),
                                 "clock/testdata/running_clock_badge.png"));
}

TEST_F(ClockViewPictures, BadgeShowsNothingForAStoppedStopwatch) {
    auto clock = makeClock();
    // Leaves 30 seconds on a stopped watch, so the badge has to go by the running state and not by
    // the elapsed time.
    clock->startOrStopStopwatch(loop.now() - 30);
    clock->startOrStopStopwatch(loop.now());
    EXPECT_TRUE(ui::testing::drawnFrames(RunningClockBadge(*clock, loop.now()), {160, 20}).empty());
}

TEST_F(ClockViewPictures, TapeAroundFiveMinutesAndAtTheEnds) {
    // A tape each: a tape's ruler follows its model.
    TapeModel five{loop}, between{loop}, lowest{loop}, highest{loop};
    int minutes = 5;
    MinutesBinding bound{[&] { return minutes; }, [&](int m) { minutes = m; }};
    auto tape = [&](TapeModel& model) { return TimeTape(model, bound, ui::Color::orange).frame(300, 60); };
    View fiveView = tape(five);
    View betweenView = tape(between);
    // Nine points of the ruler are one minute and a push to the left raises the length, so 2.4
    // minutes are added to the five.
    between.push(-9 * 2.4);  // 7.4 minutes, between ticks
    View lowestView = tape(lowest);
    // 1 and 1440 are the ends of the tape's range, a minute and a whole day.
    lowest.jump(1);
    View highestView = tape(highest);
    highest.jump(1440);
    View v = VStack(4, {fiveView, betweenView, lowestView, highestView}).background(View(ui::Color::black));
    // Four tapes of 60 and three gaps of 4 make 252.
    EXPECT_TRUE(matchesReference(draw(v, {300, 252}, loop), "clock/testdata/time_tape.png"));
}

// The page as the open notch holds it, in a fixed locale so the times read the same everywhere.
class ClockPagePictures : public ClockViewPictures {
protected:
    // ICU's default locale belongs to the whole process, so the old one is kept before it is
    // replaced. ICU calls do nothing when handed a failed status, so the status must start as
    // U_ZERO_ERROR.
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        locale_ = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale("en_GB"), status);
    }
    // Runs after a failed test too, so the tests that follow get the former locale back.
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale_, status);
    }
    // Builds and draws at once, so the bitmap holds the clock's state at the call and later
    // changes to the clock do not touch it.
    Bitmap page(ClockState& clock, TapeModel& tape) {
        View v = ClockView(clock, tape, loop.now()).padding(12).frame(440, 170).background(View(ui::Color::black));
        return draw(v, {440, 170}, loop);
    }
    icu::Locale locale_;
};

TEST_F(ClockPagePictures, World) {
    auto clock = makeClock();
    clock->tab = ClockState::Tab::world;
    clock->addCity("Kolkata", clock_testing::zone("Asia/Kolkata"));
    clock->addCity("Auckland", clock_testing::zone("Pacific/Auckland"));
    TapeModel tape{loop};
    Bitmap five = page(*clock, tape);  // four columns of five cities, "1 more"
    // A city's id is its name and its zone joined by "@".
    clock->removeCity("Kolkata@Asia/Kolkata");
    clock->removeCity("Auckland@Pacific/Auckland");
    // The fixture pins the local zone to London, so a home in Tokyo differs from here and counts
    // as travelling.
    clock->home = clock_testing::zone("Asia/Tokyo");  // travelling: Home and here first
    Bitmap away = page(*clock, tape);
    EXPECT_TRUE(matchesReference(five, "clock/testdata/clock_world.png"));
    EXPECT_TRUE(matchesReference(away, "clock/testdata/clock_world_travelling.png"));
}

TEST_F(ClockPagePictures, Timer) {
    auto clock = makeClock();
    TapeModel tape{loop};
    tape.jump(clock->chosenMinutes);
    EXPECT_TRUE(matchesReference(page(*clock, tape), "clock/testdata/clock_timer.png"));
    // 1500 - 61.5 leaves 1438.5 seconds. The pause below comes at the same loop time, so the last
    // two pictures differ by the state and not by the time left.
    clock->startTimer(25 * 60, loop.now() - 61.5);
    EXPECT_TRUE(matchesReference(page(*clock, tape), "clock/testdata/clock_timer_running.png"));
    clock->pauseTimer(loop.now());
    EXPECT_TRUE(matchesReference(page(*clock, tape), "clock/testdata/clock_timer_paused.png"));
}

TEST_F(ClockPagePictures, Alarms) {
    auto clock = makeClock();
    clock->tab = ClockState::Tab::alarm;
    TapeModel tape{loop};
    // The empty page must be drawn before the first alarm is added.
    Bitmap none = page(*clock, tape);
    clock->addAlarm(7, 0, std::nullopt, ClockState::weekdays, loop.now());
    auto lunch = clock->addAlarm(12, 30, std::string("Lunch"), ClockState::everyDay, loop.now());
    clock->addAlarm(21, 15, std::string("Bins"), 8, loop.now());
    clock->addAlarm(22, 0, std::nullopt, 0, loop.now());
    // At noon, lunch at 12:30 would be the next to ring. Switched off, it shows a dimmed row and
    // leaves that place to another alarm. With four alarms and room for three, the button reads
    // "All Alarms".
    clock->setAlarm(lunch, false, loop.now());
    EXPECT_TRUE(matchesReference(none, "clock/testdata/clock_alarm_none.png"));
    EXPECT_TRUE(matchesReference(page(*clock, tape), "clock/testdata/clock_alarm.png"));
}

TEST_F(ClockPagePictures, Stopwatch) {
    auto clock = makeClock();
    clock->tab = ClockState::Tab::stopwatch;
    TapeModel tape{loop};
    Bitmap reset = page(*clock, tape);
    Date now = loop.now();
    clock->startOrStopStopwatch(now - 95.27);
    // The laps fall at 15.27, 53.77 and 83.02 seconds of a run of 95.27. Three of them fill both
    // lap rows and leave the first one out.
    clock->lapOrReset(now - 80);
    clock->lapOrReset(now - 41.5);
    clock->lapOrReset(now - 12.25);
    EXPECT_TRUE(matchesReference(reset, "clock/testdata/clock_stopwatch_reset.png"));
    EXPECT_TRUE(matchesReference(page(*clock, tape), "clock/testdata/clock_stopwatch.png"));
}

TEST(TapeRulerTest, DrawsOnlyTheMinutesInView) {
    // 300 points: 16 minutes either side of the middle, plus four.
    auto frames = ui::testing::drawnFrames(TapeRulerView(720, ui::Color::orange), {300, 40});
    // The bounds lie far below the 1440 minutes of the range, so a ruler that drew them all would
    // fail. At 720 neither end of the range is near enough to cut the marks short.
    EXPECT_LT(frames.size(), 60u);
    EXPECT_GT(frames.size(), 40u);
}

}  // namespace
}  // namespace pelko
