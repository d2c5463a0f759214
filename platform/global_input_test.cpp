/*
 * Drives a MemoryGlobalInput on a hand-advanced loop and checks what its subscribers receive. The
 * fixture records each scroll event's phase, vertical delta and time, so the gesture tests can
 * compare order and timing without real waiting. The last test covers buttons and moves, whose
 * signals arrive within the call, with no loop advance.
 */
#include "platform/global_input.h"

#include <gtest/gtest.h>

namespace pelko::platform {
namespace {

struct Seen {
    ScrollPhase phase;
    double deltaY;
    double uptime;
};

class ScrollPhasesTest : public ::testing::Test {
protected:
    ManualRunLoop loop;
    MemoryGlobalInput input{loop};
    std::vector<Seen> seen;
    // Declared after seen, so the subscription is destroyed before the vector its callback fills.
    Subscription sub = input.scrolled.subscribe(
        [this](const ScrollEvent& e) { seen.push_back({e.phase, e.scrollingDeltaY, e.uptime}); });
    std::vector<ScrollPhase> phases() const {
        std::vector<ScrollPhase> list;
        for (auto& s : seen) list.push_back(s.phase);
        return list;
    }
};

TEST_F(ScrollPhasesTest, StepsCloseTogetherAreOneGestureThatEndsAfterTheGap) {
    input.scroll(0, 10);
    loop.advance(0.1);
    input.scroll(0, 12);
    // This is 0.39 s after the first step but only 0.29 s after the second: the gesture goes on
    // because each step restarts the gap.
    loop.advance(0.29);
    input.scroll(0, 8);
    EXPECT_EQ(phases(), (std::vector{ScrollPhase::began, ScrollPhase::changed, ScrollPhase::changed}));
    double lastStep = loop.uptime();
    loop.advance(ScrollPhases::gap - 0.01);
    EXPECT_EQ(seen.size(), 3u);
    // The two advances add up to 0.31 s, yet the end is stamped 0.30 s after the last step, when
    // its timer was due.
    loop.advance(0.02);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].phase, ScrollPhase::ended);
    EXPECT_EQ(seen[3].deltaY, 0);
    EXPECT_NEAR(seen[3].uptime - lastStep, ScrollPhases::gap, 1e-9);
}

TEST_F(ScrollPhasesTest, AQuietGapStartsANewGesture) {
    input.scroll(0, 10);
    // Longer than the gap, so the end arrives before the next step, which then begins a gesture.
    loop.advance(1);
    input.scroll(0, -10);
    loop.advance(1);
    EXPECT_EQ(phases(), (std::vector{ScrollPhase::began, ScrollPhase::ended, ScrollPhase::began, ScrollPhase::ended}));
    EXPECT_EQ(seen[2].deltaY, -10);
}

TEST(MemoryGlobalInputTest, ButtonsAndMovesReachTheMonitors) {
    ManualRunLoop loop;
    MemoryGlobalInput input{loop};
    std::vector<Point> moves;
    std::vector<ButtonEvent> downs;
    auto a = input.mouseMoved.subscribe([&](Point p) { moves.push_back(p); });
    auto b = input.mouseDown.subscribe([&](const ButtonEvent& e) { downs.push_back(e); });
    input.moveTo({10, 20});
    input.press(MouseButton::left);
    input.press(MouseButton::right);
    EXPECT_EQ(input.pressedMouseButtons(), MouseButtons::left | MouseButtons::right);
    input.release(MouseButton::left);
    EXPECT_EQ(input.pressedMouseButtons(), MouseButtons::right);
    EXPECT_EQ(moves, (std::vector<Point>{Point{10, 20}}));
    EXPECT_EQ(downs, (std::vector<ButtonEvent>{{MouseButton::left, {10, 20}}, {MouseButton::right, {10, 20}}}));
}

}  // namespace
}  // namespace pelko::platform
