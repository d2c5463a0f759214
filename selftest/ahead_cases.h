// The self-test's last suite: the camera mirror's rules on the real capture path.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testAhead(const Check& check);

}  // namespace pelko
