// The self-test's device-battery and reminders cases, on new models of their own (never the
// registry's) and the real rules.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testDeviceBatteries(const Check& check, platform::RunLoop& loop);
void testReminders(const Check& check, platform::RunLoop& loop);

}  // namespace pelko
