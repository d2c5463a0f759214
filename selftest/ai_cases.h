// The self-test's AI usage cases: a real AIWork reads two session logs, one of each coding tool,
// written into a private temporary home.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testAIUsage(const Check& check, platform::RunLoop& loop, const Wait& wait);

}  // namespace pelko
