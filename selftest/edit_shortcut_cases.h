// The self-test's edit-shortcut cases: the editing keys of the main menu reach a focused
// text field of this program.
#pragma once

#include "selftest/reporter.h"

namespace pelko {

void testEditShortcuts(const Check& check);

}  // namespace pelko
