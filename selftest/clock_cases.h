// The self-test's clock, world-time, city-search and time-format cases, run in order on one
// test clock over a private in-memory defaults suite.
#pragma once

#include "platform/clock.h"
#include "selftest/reporter.h"

namespace pelko::platform {
class RunLoop;
}

namespace pelko {

void testWorldOffsets(const Check& check);
void testAlarmDates(const Check& check, platform::RunLoop& loop);
void testClock(const Check& check, platform::RunLoop& loop);
void testCitySearch(const Check& check);
void testTimeFormats(const Check& check);

// The first Monday 12:00 after the moment, in the user's calendar and zone.
Date referenceNoon(Date moment);

}  // namespace pelko
