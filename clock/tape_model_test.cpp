/*
 * Drives the tape with a hand-run loop and recorded haptics, so reports, detents and the settling
 * glide can be checked apart. The tape starts at 5 and moves one minute per 9 points, so a push of
 * -9 gives 6. A settle only takes effect in loop.runUntilIdle(); until then the position stays
 * fractional.
 */
#include "clock/tape_model.h"

#include <gtest/gtest.h>

#include "platform/memory/sound.h"

namespace pelko {
namespace {

using platform::HapticPattern;

struct TapeModelTest : ::testing::Test {
    platform::ManualRunLoop loop;
    platform::MemoryHaptics haptics;
    // Declared after loop and haptics because it is built from both and must be destroyed before
    // them.
    TapeModel tape{loop, &haptics};
    std::vector<int> reported;
    void SetUp() override {
        tape.onChange = [this](int m) { reported.push_back(m); };
    }
};

TEST_F(TapeModelTest, StartsAtFiveMinutes) {
    EXPECT_EQ(tape.position.get(), 5.0);
    EXPECT_EQ(tape.minutes, 5);
    EXPECT_FALSE(tape.isSettling());
}

TEST_F(TapeModelTest, DraggingLeftAddsTimeAndReportsOnlyTheLastMinute) {
    tape.push(-9 * 3.25);  // three minutes and a bit in one event
    EXPECT_DOUBLE_EQ(tape.position.get(), 8.25);
    EXPECT_EQ(reported, std::vector<int>{8});
    EXPECT_EQ(haptics.performed, std::vector<HapticPattern>{HapticPattern::alignment});
    tape.push(-9 * 0.25);  // 8.5: halves round away from zero, to 9
    tape.push(9);          // 7.5: 8
    EXPECT_EQ(reported, (std::vector<int>{8, 9, 8}));
    tape.push(-9 * 2.5);  // 10: a multiple of five gives the level-change detent
    EXPECT_EQ(haptics.performed.back(), HapticPattern::levelChange);
}

TEST_F(TapeModelTest, APushWithinTheMinuteReportsNothing) {
    // 2 points are about 0.22 of a minute, and 5.22 still rounds to 5.
    tape.push(-2);
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(haptics.performed.empty());
}

TEST_F(TapeModelTest, DraggingStopsAtTheBounds) {
    tape.push(9 * 100);
    EXPECT_EQ(tape.position.get(), 1.0);
    EXPECT_EQ(tape.minutes, 1);
    tape.push(-9);  // moves at once: the position stayed clamped
    EXPECT_EQ(tape.minutes, 2);
    // From 2, adding 5000 minutes is cut to 1440.
    tape.push(-9 * 5000);
    EXPECT_EQ(tape.position.get(), 1440.0);
    EXPECT_EQ(tape.minutes, 1440);
}

TEST_F(TapeModelTest, JumpClampsWithoutReporting) {
    tape.jump(0);
    EXPECT_EQ(tape.minutes, 1);
    tape.jump(2000);
    EXPECT_EQ(tape.position.get(), 1440.0);
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(haptics.performed.empty());
}

TEST_F(TapeModelTest, SettlingGlidesToTheWholeMinuteUnlessANewDragStarts) {
    tape.push(-9 * 2.25);
    tape.settle(0);
    EXPECT_TRUE(tape.isSettling());
    loop.runUntilIdle();
    EXPECT_EQ(tape.position.get(), 7.0);
    EXPECT_FALSE(tape.isSettling());

    tape.push(-9 * 0.25);
    tape.settle(0);
    tape.push(-9 * 0.25);  // a new drag cancels the pending settle
    loop.runUntilIdle();
    // Had the settle survived, the glide would have ended on 8, the minute that 7.5 rounds to.
    EXPECT_EQ(tape.position.get(), 7.5);
}

TEST_F(TapeModelTest, HapticsOffStillReports) {
    tape.hapticsOn = [] { return false; };
    // update() reports before it asks about haptics, so the 6 still arrives.
    tape.push(-9);
    EXPECT_EQ(reported, std::vector<int>{6});
    EXPECT_TRUE(haptics.performed.empty());
}

TEST_F(TapeModelTest, DraggingRightLowersTheLengthAndReleaseSettles) {
    TapeInput input(tape);
    input.mouseDown(100);
    input.mouseDragged(109);     // one minute less
    input.mouseDragged(113.5);   // half a minute less: 3.5 still rounds to 4
    EXPECT_EQ(reported, (std::vector<int>{4}));
    EXPECT_DOUBLE_EQ(tape.position.get(), 3.5);
    // The glide ends on 4, the minute already reported, so update() returns without a second
    // report.
    input.mouseUp();
    loop.runUntilIdle();
    EXPECT_EQ(tape.position.get(), 4.0);
}

TEST(TapeRulerTest, Labels) {
    struct Case { int minutes; const char* text; };
    // 0 lies below the tape's lowest minute but still has a label. 65 leaves a remainder and gives
    // 1:05; 1440 divides evenly and gives 24h.
    const Case cases[] = {{0, "0"}, {5, "5"}, {45, "45"}, {55, "55"}, {65, "1:05"}, {60, "1h"}, {1435, "23:55"}, {1440, "24h"}};
    for (const auto& c : cases) EXPECT_EQ(TapeRuler::label(c.minutes), c.text) << c.minutes;
}

}  // namespace
}  // namespace pelko
