// Self-test cases of the update driver: its install rule, its taking over of the install the
// framework offers (followed on the run loop's virtual time), and the information file's
// automatic-update default.
#pragma once

#include "platform/run_loop.h"
#include "selftest/reporter.h"

namespace pelko {

void testUpdates(const Check& check, platform::RunLoop& loop);

}  // namespace pelko
