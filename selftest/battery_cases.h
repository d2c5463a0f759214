// The self-test's battery cases: the tips and the drain rate, and the battery detail read from
// registry dictionaries, its controller temperature and its daily history.
#pragma once

#include "selftest/reporter.h"

namespace pelko::platform {
class RunLoop;
}

namespace pelko {

void testBatteryTips(const Check& check);
void testBatteryDrain(const Check& check, platform::RunLoop& loop);
void testBatteryDetails(SelfTestReporter& reporter);

}  // namespace pelko
