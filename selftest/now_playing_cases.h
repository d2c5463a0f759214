// The self-test's now-playing cases: helper reports handed to a fresh model, one after another.
#pragma once

#include "selftest/reporter.h"

namespace pelko::platform {
class RunLoop;
}

namespace pelko {

// The cover sharpening on two small covers, and telling covers apart.
void testCovers(const Check& check);
void testNowPlaying(const Check& check, platform::RunLoop& loop);

}  // namespace pelko
