// Self-test cases of the update driver: its install rule, its answer to the framework's offer
// of an install, and the information file's automatic-update default.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testUpdates(const Check& check);

}  // namespace pelko
