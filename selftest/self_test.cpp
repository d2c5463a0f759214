#include "selftest/self_test.h"

#include <cstdlib>
#include <iostream>

#include "platform/run_loop.h"
#include "selftest/clock_cases.h"
#include "selftest/reporter.h"

namespace pelko {

int runSelfTestCases(std::ostream& out, platform::RunLoop& loop) {
    SelfTestReporter reporter(out);
    Check check = reporter.checker();

    // FIXME: the panel-size cases join with the notch view model's sizes.
    testWorldOffsets(check);
    testAlarmDates(check, loop);
    testClock(check, loop);
    testCitySearch(check);
    testTimeFormats(check);
    // FIXME: the meeting-link, battery, edit-shortcut and preview-brightness cases, and the
    // add-on, night and ahead suites, join as their subsystems are built.

    reporter.printSummary();
    return reporter.exitStatus();
}

void runSelfTest() {
    int status = runSelfTestCases(std::cout, platform::RunLoop::main());
    std::cout.flush();
    std::exit(status);
}

}  // namespace pelko
