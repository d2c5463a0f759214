// The self-test's panel-size cases: every presentation and page fits the notch window on
// each screen configuration, with the sizes the notch view model computes.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testPanelSizes(const Check& check);

}  // namespace pelko
