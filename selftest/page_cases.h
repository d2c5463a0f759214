// Self-test cases of the notch's pages and tabs.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testPages(const Check& check);

}  // namespace pelko
