// The self-test's where-was-I, foresight and finished-copy cases: the recorder run with dates
// of its own, the battery warning rule on a fixed agenda, and the long-task completion rule.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testWhereWasI(const Check& check);
void testForesight(const Check& check);
void testDone(const Check& check);

}  // namespace pelko
