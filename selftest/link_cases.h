// The self-test's meeting-link cases, on the calendar's own link detection.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testMeetingLinks(const Check& check);

}  // namespace pelko
