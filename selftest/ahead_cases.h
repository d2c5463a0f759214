// The self-test's last suite: the lock rules, the camera mirror on the real capture path, the
// geometry of screens without a notch, the choice of screen, and travelling with the clock.
#pragma once

#include "selftest/reporter.h"

namespace pelko::platform {
class RunLoop;
}

namespace pelko {

void testAhead(const Check& check, platform::RunLoop& loop);

}  // namespace pelko
