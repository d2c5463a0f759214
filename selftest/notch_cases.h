// The self-test's notch cases on one view model: the pages and tabs, activities in pairs, calls,
// swipes and the timer's tape, the tape on a real notch panel fed synthetic mouse and scroll
// events. The lock-screen cover's layout runs between the calls and the swipes.
#pragma once

#include "selftest/reporter.h"

namespace pelko::platform {
class RunLoop;
}

namespace pelko {

class NotchViewModel;

void testPagesAndTabs(const Check& check, NotchViewModel& vm, const Wait& wait);
void testPairing(const Check& check, NotchViewModel& vm);
void testCalls(const Check& check, SelfTestReporter& reporter, platform::RunLoop& loop);
void testSwipes(const Check& check, NotchViewModel& vm, const Wait& wait);
void testTape(const Check& check, SelfTestReporter& reporter, NotchViewModel& vm, const Wait& wait,
              platform::RunLoop& loop);

}  // namespace pelko
