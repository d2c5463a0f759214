// The self-test's moments cases: a day of fixed instants through a real moments engine (a
// video call, a dentist's appointment, the evening), the places, the time-left text, the mic
// meter's rule and the mirror's resting state; and the morning greeting's cases of the last
// suite. Every instant is a wall-clock time found by calendar arithmetic, so the cases pass on
// the eve of a clock change too.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testMoments(const Check& check);
void testMornings(const Check& check);

}  // namespace pelko
