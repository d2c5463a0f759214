// The self-test's lock-screen cases: the cover's layout at four screen sizes (which print their
// own lines), and the lock group (the unlock rule, test copies, the lock-screen setting).
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testLockLayout(SelfTestReporter& reporter);
void testLock(const Check& check);

}  // namespace pelko
