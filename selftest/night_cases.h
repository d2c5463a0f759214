// The self-test's night suite: the warm screen's schedule, colours and Night Shift route on
// stand-ins for the display tables and Night Shift, and the removable drives.
#pragma once

#include "selftest/reporter.h"

namespace pelko::platform {
class RunLoop;
}

namespace pelko {

void testNight(const Check& check, platform::RunLoop& loop);

}  // namespace pelko
